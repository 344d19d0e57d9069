#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

// Common ground of the auxiliary windows: one live instance that counts as gone as soon
// as it has closed, modal and modeless showing, the cancel button, the designed layout in
// window coordinates and the start-up height of the push buttons.
class AuxWindow : public QDialog {
    Q_OBJECT
public:
    // True once the window has closed; it is deleted soon after.
    bool isClosed() const { return closed_; }

    // Shows the window modally and returns once it has closed. The window is gone afterwards.
    void showModal();
    // Shows the window without waiting and brings it to the front.
    void showModeless();

    // Designed height of push buttons and the height they get once the window is open.
    static constexpr int DesignedButtonHeight = 20;
    static constexpr int OpenButtonHeight = 25;

protected:
    AuxWindow(QWidget* parent, Qt::WindowFlags flags);

    // Escape presses this button; without one Escape does nothing.
    void setCancelButton(QPushButton* button) { cancelButton_ = button; }
    // Every push button of the window gets the open height; its top stays.
    void raisePushButtons();
    // Places a control by its designed rectangle in window coordinates, also inside a group box.
    void placeControl(QWidget* control, const QRect& windowRect);
    // A push button at its designed place, neither default nor auto-default.
    QPushButton* addPushButton(const QString& name, const QString& caption, const QRect& windowRect);
    // The read-only styled document area of the agreement and document windows: black on
    // white, vertical scroll bar only, no tab stop; a screen reader names it by the window's title.
    QTextEdit* addDocumentArea(const QRect& windowRect);
    // Moves the window so that its client area is centred on the given rectangle.
    void centerOn(const QRect& area);
    // Centres the window over another window, or over the main screen when there is none.
    void centerOver(const QWidget* other);

    // Whether a close request may close the window now; spontaneous is true for the
    // window manager's close, false for a close by code.
    virtual bool canClose(bool spontaneous) const;

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void keepEmptyTitleBlank();

    QPushButton* cancelButton_ = nullptr;
    QTextEdit* documentArea_ = nullptr;
    bool closed_ = false;
};
