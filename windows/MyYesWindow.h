#pragma once

#include "windows/AuxWindow.h"

class QGroupBox;
class QLabel;
class QPushButton;

// A yes/no question. The caller fills the two labels (and may rename the second button),
// shows it modally and then reads Window1::m_MyYesWindowResponse: true only after Yes.
class MyYesWindow : public AuxWindow {
    Q_OBJECT
public:
    // The open question window, or a new one (not yet shown; the answer is reset to false).
    static MyYesWindow* instance();

    static constexpr int DesignedWidth = 509;
    static constexpr int DesignedHeight = 185;

    QGroupBox* GroupBox1() const { return groupBox1_; }
    QLabel* LabelText2() const { return labelText2_; }
    QLabel* LabelText() const { return labelText_; }
    QLabel* Canvas1() const { return canvas1_; }
    QPushButton* YesButton() const { return yesButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

    void YesButton_Action();
    void CancelButton_Action();
    void Event_Open();
    void Event_Activate();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit MyYesWindow(QWidget* parent);
    void CreateControls();

    QGroupBox* groupBox1_ = nullptr;
    QLabel* labelText2_ = nullptr;
    QLabel* labelText_ = nullptr;
    QLabel* canvas1_ = nullptr;
    QPushButton* yesButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
