// Every window's controls as a screen reader and a reader of the screen meet them: each
// control that takes the focus has a name, and each label's text fits, in the test
// machine's default font at the sizes the program sets.

#include "app/Window1.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetAudit.h"
#include "windows/AboutWindow.h"
#include "windows/LicenseAgreement.h"
#include "windows/LicenseView.h"
#include "windows/MessageWindow.h"
#include "windows/MyMsgBoxWin.h"
#include "windows/MyYesWindow.h"
#include "windows/ProgressWin.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace {

// Gives each test a running main window and a list of all windows to walk through. Tests open an
// entry, audit it and close it again, except for the main window, which stays open until the test
// ends.
class WindowControlsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before startNormally() can be used. If no main window
        // comes up, the assertion ends the set-up and the test body does not run.
        MainWindowFixture::SetUp();
        main = startNormally();
        ASSERT_TRUE(main);
        Globals::fileToDisplay = "License.rtf";
    }

    // Holding a function instead of a widget delays the opening until a test reaches the entry, so
    // the auxiliary windows come up one after another.
    struct Window {
        const char* name;
        std::function<QWidget*()> open;
    };

    // The main window and every auxiliary window, each opened as the program opens it.
    std::vector<Window> windows()
    {
        return {
            {"main window", [this] { return static_cast<QWidget*>(main); }},
            {"progress window", [] { return ProgressWin::instance(); }},
            {"agreement window", [] { return LicenseAgreement::instance(); }},
            {"document window", [] { return LicenseView::instance(); }},
            {"about box", [] { return AboutWindow::instance(); }},
            {"new-firmware notice", [] { return MessageWindow::instance(); }},
            {"yes/no window", [] { return MyYesWindow::instance(); }},
            {"message box window", [] { return MyMsgBoxWin::instance(); }},
        };
    }

    static void closeWindow(QWidget* w)
    {
        // The cast gives null for the other windows, which take an ordinary close(); the progress
        // window is closed through its own call for the program.
        if (auto* p = qobject_cast<ProgressWin*>(w))
            p->closeByProgram();
        else
            w->close();
    }

    Window1* main = nullptr;
};

TEST_F(WindowControlsTest, EveryControlThatTakesTheFocusHasAName)
{
    for (const Window& c : windows()) {
        SCOPED_TRACE(c.name);
        // The pointer turns null by itself should the window be deleted.
        QPointer<QWidget> w = c.open();
        w->show();
        // Without this check a walk that found nothing would pass the next line too, since an
        // empty window has no nameless controls.
        EXPECT_FALSE(focusTakers(w).isEmpty()) << "the walk finds the controls";
        // Comparing the joined list with an empty string makes a failure print every offending
        // control.
        EXPECT_EQ(namelessFocusTakers(w).join('\n').toStdString(), "");
        if (w != main)
            closeWindow(w);
    }
}

TEST_F(WindowControlsTest, EveryLabelsTextFitsItsLabel)
{
    for (const Window& c : windows()) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> w = c.open();
        // Showing the window applies its layouts, so the labels have their final sizes when they
        // are measured.
        w->show();
        EXPECT_EQ(clippedLabels(w).join('\n').toStdString(), "");
        if (w != main)
            closeWindow(w);
    }
}

TEST_F(WindowControlsTest, TextFieldsAreNamedByTheCaptionBesideThem)
{
    EXPECT_EQ(accessibleNameOf(main->FolderPath()), "Local folder for firmware files:");
    EXPECT_EQ(accessibleNameOf(main->StatusField()), "Activity Log");
    // The names above could also have been set by hand; the buddies prove that they come from the
    // captions themselves.
    EXPECT_EQ(main->StaticText21()->buddy(), main->FolderPath());
    EXPECT_EQ(main->StaticText23()->buddy(), main->StatusField());

    // These windows are not shown, because an accessible name does not depend on it.
    QPointer<ProgressWin> progress = ProgressWin::instance();
    EXPECT_EQ(accessibleNameOf(progress->ActivityLog()), "Activity Log");
    progress->closeByProgram();
    QPointer<LicenseAgreement> agreement = LicenseAgreement::instance();
    EXPECT_EQ(accessibleNameOf(agreement->TextArea1()), "Software License Agreement");
    agreement->close();
    QPointer<LicenseView> document = LicenseView::instance();
    EXPECT_EQ(accessibleNameOf(document->TextArea1()), "Zarno License Agreement") << "named by the title it gets";
    document->close();
}

// Texts the program puts into labels after they are built.
TEST_F(WindowControlsTest, TextsTheProgramSetsFitTheirLabels)
{
    // The label is fetched through a function, so its window is created only when its case comes
    // up.
    struct Case {
        const char* name;
        std::function<QLabel*()> label;
        QString text;
    } const cases[] = {
        {"installed revision while loading", [this] { return main->MCUinstalledText(); }, "Loading"},
        {"installed revision", [this] { return main->MCUinstalledText(); }, "123.45"},
        {"available revision", [this] { return main->MCUavailableText(); }, "123.45"},
        {"available revision missing", [this] { return main->MCUavailableText(); }, "missing"},
        {"question after a load", [] { return MyYesWindow::instance()->LabelText(); },
         "Zarno firmware load has completed successfully\nRemove Zarno power and reconnect it to your transceiver"},
        {"quit question", [] { return MyYesWindow::instance()->LabelText2(); }, "Do you want to quit the Zarno Utility?"},
        {"folder question", [] { return MyYesWindow::instance()->LabelText(); },
         "The folder path entered does not exist\nDo you want to create this folder?"},
        {"folder message", [] { return MyMsgBoxWin::instance()->MyMsgBoxText(); }, "Cannot create folder!\nInvalid Path!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* label = c.label();
        // The window is already open when the text changes, so a label that kept the size of its
        // old text would be noticed.
        label->window()->show();
        label->setText(c.text);
        // The whole window is audited, not just this label, so a neighbour squeezed by the longer
        // text fails the case as well.
        EXPECT_EQ(clippedLabels(label->window()).join('\n').toStdString(), "");
        // The main window serves several cases, each replacing the text an earlier one left in the
        // same label.
        if (label->window() != main)
            label->window()->close();
    }
}

} // namespace
