#pragma once

#include "windows/AuxWindow.h"

class BusyWheel;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

// The terms-of-use agreement shown on the first start. Its answer is Window1::m_Agree,
// set by Yes; the window closes (or, when its text could not be loaded, reports that and
// quits the program) from its timer, 250 ms after the trigger. Its close box closes it at
// once; while the text is missing that declines the agreement and nothing is reported.
class LicenseAgreement : public AuxWindow {
    Q_OBJECT
public:
    // The open agreement window, or a new one (not yet shown; the caller shows it modally).
    static LicenseAgreement* instance();

    static constexpr int DesignedWidth = 765;
    static constexpr int DesignedHeight = 503;

    // Set by the open handler when the agreement text failed to load.
    bool kill = false;

    QLabel* StaticText1() const { return staticText1_; }
    QLabel* StaticText2() const { return staticText2_; }
    QTextEdit* TextArea1() const { return textArea1_; }
    BusyWheel* ProgressWheel1() const { return progressWheel1_; }
    QPushButton* PushButton1() const { return pushButton1_; }
    QPushButton* PushButton2() const { return pushButton2_; }
    QTimer* Timer1() const { return timer1_; }

    void PushButton1_Action();
    void PushButton2_Action();
    void Timer1_Action();
    void Event_Open();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LicenseAgreement();
    void CreateControls();

    QLabel* staticText1_ = nullptr;
    QLabel* staticText2_ = nullptr;
    QTextEdit* textArea1_ = nullptr;
    BusyWheel* progressWheel1_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
    QPushButton* pushButton2_ = nullptr;
    QTimer* timer1_ = nullptr;
};
