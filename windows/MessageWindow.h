#pragma once

#include "windows/AuxWindow.h"

class QLabel;
class QPushButton;

// The new-firmware notice: says that newer firmware is in the folder and offers its release notes.
class MessageWindow : public AuxWindow {
    Q_OBJECT
public:
    // The open notice, or a new one (not yet shown; the caller shows it modally).
    static MessageWindow* instance();

    static constexpr int DesignedWidth = 333;
    static constexpr int DesignedHeight = 120;

    QLabel* StaticText1() const { return staticText1_; }
    QPushButton* PushButton1() const { return pushButton1_; }
    QPushButton* PushButton2() const { return pushButton2_; }

    void PushButton1_Action();
    void PushButton2_Action();
    void Event_Open();

private:
    explicit MessageWindow(QWidget* parent);
    void CreateControls();

    QLabel* staticText1_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
    QPushButton* pushButton2_ = nullptr;
};
