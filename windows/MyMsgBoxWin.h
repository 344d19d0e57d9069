#pragma once

#include "windows/AuxWindow.h"

class QLabel;
class QPushButton;

// The main window's own message box: icon, bold message and OK; the caller does not wait.
class MyMsgBoxWin : public AuxWindow {
    Q_OBJECT
public:
    // The open message box, or a new one (shown, empty text).
    static MyMsgBoxWin* instance();

    static constexpr int DesignedWidth = 382;
    static constexpr int DesignedHeight = 137;

    QLabel* Canvas1() const { return canvas1_; }
    QLabel* MyMsgBoxText() const { return myMsgBoxText_; }
    QPushButton* PushButton1() const { return pushButton1_; }

    void PushButton1_Action();
    void Event_Open();

private:
    MyMsgBoxWin();
    void CreateControls();

    QLabel* canvas1_ = nullptr;
    QLabel* myMsgBoxText_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
};
