#pragma once

#include "windows/AuxWindow.h"

class BusyWheel;
class QPushButton;
class QTextEdit;

// Shows the document named by Globals::fileToDisplay (the agreement "License.rtf" of the
// help folder) read-only, with a Close button. When the document cannot be loaded it says so
// and closes itself at once.
class LicenseView : public AuxWindow {
    Q_OBJECT
public:
    // The open document window, or a new one (shown, document loaded or closed again after the
    // not-found message; isClosed() tells which).
    static LicenseView* instance();

    static constexpr int DesignedWidth = 765;
    static constexpr int DesignedHeight = 503;

    QTextEdit* TextArea1() const { return textArea1_; }
    BusyWheel* ProgressWheel1() const { return progressWheel1_; }
    QPushButton* PushButton1() const { return pushButton1_; }

    void PushButton1_Action();
    void Event_Open();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit LicenseView(QWidget* parent);
    void CreateControls();

    QTextEdit* textArea1_ = nullptr;
    BusyWheel* progressWheel1_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
};
