// The control audits of tests/support find what they look for, on a small window made here.

#include "support/QtPrinters.h"
#include "support/WidgetAudit.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds one control for each way of having or lacking a name, then checks the list of focus
// takers and the list of nameless ones separately.
TEST(WidgetAudit, FindsFocusTakersWithoutAName)
{
    QDialog window;
    // The window becomes the parent and so deletes the control. The result is a plain QWidget
    // pointer, hence the casts where a control's own methods are needed.
    auto add = [&window](QWidget* w, const char* name) {
        w->setParent(&window);
        w->setObjectName(QLatin1String(name));
        return w;
    };
    add(new QPushButton("Close"), "captioned");
    auto* picture = static_cast<QToolButton*>(add(new QToolButton, "picture"));
    // A tool tip alone is no accessible name: this button is expected among the nameless ones,
    // while the next one passes its tool tip on as its name.
    picture->setToolTip("Back");
    auto* named = static_cast<QToolButton*>(add(new QToolButton, "namedPicture"));
    named->setToolTip("Forward");
    named->setAccessibleName(named->toolTip());
    add(new QLineEdit, "bareField");
    auto* field = add(new QLineEdit, "labelledField");
    auto* caption = static_cast<QLabel*>(add(new QLabel("Folder:"), "caption"));
    caption->setBuddy(field);
    add(new QPlainTextEdit, "log")->setAccessibleName("Activity Log");
    auto* tabs = static_cast<QTabWidget*>(add(new QTabWidget, "tabs"));
    tabs->addTab(new QWidget, "Firmware");
    auto* hidden = add(new QLineEdit, "hiddenField");
    // Hiding must not take the field out of the audit: it is expected in both lists below.
    hidden->hide();
    add(new QLabel("not a focus taker"), "label");
    // A second window inside this one is audited on its own.
    auto* inner = new QDialog(&window);
    (new QLineEdit(inner))->setObjectName("innerField");

    QStringList takers;
    for (QWidget* w : focusTakers(&window))
        takers << w->objectName();
    // Sorting makes the comparison independent of the order in which Qt builds the inside of the
    // tab widget. Capitals sort before small letters.
    takers.sort();
    EXPECT_EQ(takers.join(' '), "ScrollLeftButton ScrollRightButton bareField captioned hiddenField labelledField log "
                                "namedPicture picture qt_tabwidget_tabbar")
        << "the tab widget hands its focus to its tab bar";

    EXPECT_EQ(accessibleNameOf(named), "Forward");
    EXPECT_EQ(accessibleNameOf(field), "Folder:") << "a label's buddy is named by it";
    // This list is not sorted, so it also checks that controls are reported in the order they were
    // added. The tab bar and its scroll buttons are focus takers but do not appear here, so they
    // have names already.
    EXPECT_EQ(namelessFocusTakers(&window), (QStringList{"QToolButton 'picture'", "QLineEdit 'bareField'",
                                                          "QLineEdit 'hiddenField'"}));
}

TEST(WidgetAudit, FindsLabelsWhoseTextDoesNotFit)
{
    QDialog window;
    QFont font = window.font();
    font.setPixelSize(12);
    const QString text = "Installed in Zarno";
    // The width is measured rather than written down, so the cases hold for whatever font the
    // machine supplies.
    const int width = QFontMetrics(font).horizontalAdvance(text);

    // If the text is 90 pixels wide, the wrapped cases get 60, which forces a second line; 40
    // pixels of height hold two lines of this font, 10 do not.
    struct Case {
        const char* name;
        QSize size;
        bool wrap;
        bool clipped;
    } const cases[] = {
        {"exactly wide enough", {width, 20}, false, false},
        {"one pixel short", {width - 1, 20}, false, true},
        {"wrapped onto two lines that fit", {width * 2 / 3, 40}, true, false},
        {"wrapped but too low", {width * 2 / 3, 10}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case keeps the audit to one label. No layout is involved, so the
        // geometry set by hand stays.
        QDialog w;
        auto* label = new QLabel(text, &w);
        label->setObjectName("caption");
        label->setFont(font);
        label->setWordWrap(c.wrap);
        label->setGeometry(QRect(QPoint(5, 5), c.size));
        const QStringList found = clippedLabels(&w);
        EXPECT_EQ(found.size(), c.clipped ? 1 : 0) << found.join('\n').toStdString();
    }

    QDialog pictures;
    auto* picture = new QLabel(&pictures);
    picture->setPixmap(QPixmap(48, 48));
    // The picture is far larger than its label, yet must not be reported, because the label has no
    // text.
    picture->setGeometry(0, 0, 10, 10);
    EXPECT_TRUE(clippedLabels(&pictures).isEmpty()) << "pictures are not text";
}

} // namespace
