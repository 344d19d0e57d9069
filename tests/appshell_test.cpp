// The auxiliary windows reach the main window and the application only through AppShell:
// with a recording shell installed and no main window at all, every answer arrives there.

#include "core/AppShell.h"
#include "core/Globals.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "windows/LicenseAgreement.h"
#include "windows/MessageWindow.h"
#include "windows/MyYesWindow.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns each call that reports or asks for an action into a short string in calls, in order of
// arrival, so a test can compare one list. Nothing is acted on: orderlyQuit(0) merely adds "quit
// 0" and closes no window.
class RecordingShell final : public AppShell {
public:
    RecordingShell() { AppShell::install(this); }
    // Runs before the members are destroyed, so the shell is already uninstalled when main goes
    // and takes any window still parented to it along.
    ~RecordingShell() override { AppShell::uninstall(this); }

    QWidget* mainWindow() override { return &main; }
    void setAgreed(bool agreed) override { calls << QStringLiteral("agreed %1").arg(agreed ? "yes" : "no"); }
    void setYesResponse(bool yes) override { calls << QStringLiteral("answer %1").arg(yes ? "yes" : "no"); }
    void showReleaseNotes() override { calls << QStringLiteral("release notes"); }
    void orderlyQuit(int code) override { calls << QStringLiteral("quit %1").arg(code); }

    QWidget main;
    QStringList calls;
};

// The shell is declared last and therefore destroyed first, while the desktop and the scratch
// folder still exist.
class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helpFolder = scratch.filePath("Help");
        // QFile::copy() creates no folders, so the target folder has to exist before the agreement
        // is copied.
        QDir().mkpath(helpFolder);
        QFile::copy(QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help/License.rtf"), helpFolder + "/License.rtf");
        Globals::appHelpFolder = helpFolder;
    }
    void TearDown() override { Globals::appHelpFolder.clear(); }

public:
    QTemporaryDir scratch;
    QString helpFolder;
    RecordingDesktop desktop;
    RecordingShell shell;
};

void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

TEST_F(AppShellTest, EveryAnswerOfTheWindowsReachesTheShell)
{
    struct Case {
        const char* name;
        std::function<void(AppShellTest&)> run; // opens a window, answers it, waits until it is gone
        QStringList calls;
    } const cases[] = {
        {"agreement: Yes",
         [](AppShellTest&) {
             // The QPointer turns null when the window is deleted, so the wait below accepts a
             // window that is gone as well as one that is merely closed.
             QPointer<LicenseAgreement> w = LicenseAgreement::instance();
             w->show();
             click(w->PushButton1());
             EXPECT_TRUE(waitUntil([&] { return !w || w->isClosed(); }, 3000));
         },
         {"agreed yes"}},
        {"agreement: No",
         [](AppShellTest&) {
             QPointer<LicenseAgreement> w = LicenseAgreement::instance();
             w->show();
             // The expected list is empty: the No button closes the window without a call to the
             // shell.
             click(w->PushButton2());
             EXPECT_TRUE(waitUntil([&] { return !w || w->isClosed(); }, 3000));
         },
         {}},
        {"agreement without its text: the quit",
         [](AppShellTest& t) {
             // This folder is never created, so the window finds no text. It is set before
             // instance() and put back by the loop below before the next case.
             Globals::appHelpFolder = t.scratch.filePath("missing");
             QPointer<LicenseAgreement> w = LicenseAgreement::instance();
             w->show();
             EXPECT_TRUE(waitUntil([&] { return !t.shell.calls.isEmpty(); }, 3000));
             EXPECT_EQ(t.desktop.messages.size(), 1);
             // The dash separates what came before the close from what the close itself causes:
             // "quit 0", then "-", then "agreed no".
             t.shell.calls << QStringLiteral("-");
             w->close(); // the recording shell does not close it
         },
         {"quit 0", "-", "agreed no"}},
        {"yes/no window: Yes",
         [](AppShellTest&) {
             QPointer<MyYesWindow> w = MyYesWindow::instance();
             w->show();
             // Opening the window has already recorded "answer no", so Yes yields two entries
             // where Cancel yields one.
             click(w->YesButton());
             // Checked without waiting, so the click itself has to close the window.
             EXPECT_TRUE(!w || w->isClosed());
         },
         {"answer no", "answer yes"}},
        {"yes/no window: Cancel",
         [](AppShellTest&) {
             QPointer<MyYesWindow> w = MyYesWindow::instance();
             w->show();
             click(w->CancelButton());
             EXPECT_TRUE(!w || w->isClosed());
         },
         {"answer no"}},
        {"new-firmware notice: release notes",
         [](AppShellTest&) {
             QPointer<MessageWindow> w = MessageWindow::instance();
             w->show();
             click(w->PushButton1());
             EXPECT_TRUE(w && w->isVisible()) << "the notice stays open";
             // The button leaves the notice open, so the case closes it itself.
             w->close();
         },
         {"release notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so recorded calls, messages and the help folder are reset
        // before each run.
        shell.calls.clear();
        desktop.messages.clear();
        Globals::appHelpFolder = helpFolder;
        c.run(*this);
        EXPECT_EQ(shell.calls, c.calls);
    }
}

TEST_F(AppShellTest, WindowsAreParentedToTheShellsMainWindow)
{
    // The question is closed before the notice opens, so that each is looked at alone.
    QPointer<MyYesWindow> question = MyYesWindow::instance();
    EXPECT_EQ(question->parentWidget(), &shell.main);
    question->close();
    QPointer<MessageWindow> notice = MessageWindow::instance();
    EXPECT_EQ(notice->parentWidget(), &shell.main);
    notice->close();
}

} // namespace
