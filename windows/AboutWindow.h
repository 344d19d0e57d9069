#pragma once

#include "windows/AuxWindow.h"

class QGroupBox;
class QLabel;
class QPushButton;

// The about box: icon, product and revision lines, rights notice and credits, a button that
// shows the agreement in the document window and a Close button. A click on the box closes it.
class AboutWindow : public AuxWindow {
    Q_OBJECT
public:
    // The open about box, or a new one (shown).
    static AboutWindow* instance();

    static constexpr int DesignedWidth = 398;
    static constexpr int DesignedHeight = 213;

    QGroupBox* GroupBox1() const { return groupBox1_; }
    QLabel* StaticText2() const { return staticText2_; }
    QLabel* StaticText3() const { return staticText3_; }
    QLabel* StaticText4() const { return staticText4_; }
    QLabel* Canvas1() const { return canvas1_; }
    QLabel* StaticText1() const { return staticText1_; }
    QLabel* StaticText5() const { return staticText5_; }
    QLabel* StaticText6() const { return staticText6_; }
    QPushButton* PushButton1() const { return pushButton1_; }
    QPushButton* PushButton2() const { return pushButton2_; }

    void StaticText2_Open();
    void StaticText5_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    void Event_Open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit AboutWindow(QWidget* parent);
    void CreateControls();
    QLabel* addLine(const QString& name, const QRect& windowRect, const QString& text, int textSize);

    QGroupBox* groupBox1_ = nullptr;
    QLabel* staticText2_ = nullptr;
    QLabel* staticText3_ = nullptr;
    QLabel* staticText4_ = nullptr;
    QLabel* canvas1_ = nullptr;
    QLabel* staticText1_ = nullptr;
    QLabel* staticText5_ = nullptr;
    QLabel* staticText6_ = nullptr;
    QPushButton* pushButton1_ = nullptr;
    QPushButton* pushButton2_ = nullptr;
};
