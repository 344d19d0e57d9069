/*
 * Runs the program's start-up on a preference file prepared by each test, then checks which window
 * is showing, what start-up returned and what the file holds after closing. A result of -1 means
 * the program is still running, and 0 that it has quit. Without a stored "First" entry the
 * agreement window comes up inside startUp(), so its answer must be arranged before that call. The
 * file alternates name lines and value lines, and several checks rely on this pairing.
 */
#include "app/App.h"
#include "core/EasyPrefs.h"
#include "app/Window1.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

namespace {

// The visible top-level window holding a push button with that caption, if any.
QPushButton* visibleButton(const QString& caption)
{
    // The main window is passed over so that one of its own buttons cannot be taken for the
    // agreement's. The null result when nothing matches is what keeps the polling timer below
    // waiting.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == Window1::existing())
            continue;
        for (QPushButton* b : top->findChildren<QPushButton*>()) {
            if (b->text() == caption)
                return b;
        }
    }
    return nullptr;
}

// Once the agreement window is up, checks the main window is hidden and answers.
void answerAgreementWhenShown(std::function<void(QWidget* agreement)> answer, bool* mainHiddenMeanwhile)
{
    // Allocated on the heap because it must outlive this function: it fires later, while startUp()
    // is waiting. The caller's flag is held by pointer and has to live that long too.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, mainHiddenMeanwhile] {
        QPushButton* yes = visibleButton("Yes");
        if (!yes)
            return;
        // Stopped before answering, since an answer that runs events could otherwise let the timer
        // fire again and answer twice. It is deleted later, not at once, because this code runs
        // inside its own signal.
        poll->stop();
        poll->deleteLater();
        *mainHiddenMeanwhile = Window1::existing() && !Window1::existing()->isVisible();
        answer(yes->window());
    });
    poll->start(10);
}

QPushButton* buttonIn(QWidget* w, const QString& caption)
{
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

QString stamped(const QString& message)
{
    // The anchored pattern must match the whole line, as in "09:05:07 message". Escaping makes the
    // dots of a revision number match only dots.
    return QRegularExpression::anchoredPattern(R"(\d\d:\d\d:\d\d )" + QRegularExpression::escape(message));
}

using StartupTest = MainWindowFixture;

} // namespace

TEST_F(StartupTest, NormalStartShowsTheWindowAndSavesEveryKeyAtClose)
{
    // Any stored First lets start-up pass the agreement, even 7, and the comparison at the end
    // expects that 7 to come back unchanged.
    writePrefs("Tab\n3\nTraceMode\ntrue\nFirst\n7\n");
    ASSERT_EQ(startUp(), -1);
    Window1* w = Window1::existing();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Brontel Zarno Utility Revision 1.19.9.6");
    EXPECT_TRUE(w->ViewTrace()->isChecked());
    EXPECT_TRUE(Globals::m_TraceMode);
    EXPECT_TRUE(Globals::m_Verbose);
    EXPECT_EQ(Globals::m_TabPanel, 3);
    // The stored tab 3 is loaded and later saved again, yet the window itself opens on its first
    // tab.
    EXPECT_EQ(w->TabPanel1()->currentIndex(), 0);
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");

    const QString defaultFolder = QDir::homePath() + "/Brontel/Zarno_Firmware/";
    EXPECT_EQ(Globals::m_FolderPath, defaultFolder);
    EXPECT_TRUE(QDir(defaultFolder).exists());
    EXPECT_EQ(w->FolderPath()->text(), defaultFolder);

    const QStringList lines = w->StatusField()->toPlainText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QRegularExpression(stamped("Brontel Zarno Utility for Linux Revision 1.19.9.6")).match(lines[0]).hasMatch())
        << lines[0].toStdString();

    for (QPushButton* b : w->findChildren<QPushButton*>())
        EXPECT_EQ(b->height(), 25) << b->objectName().toStdString();
    EXPECT_FALSE(w->SendZarnoButton()->isEnabled());

    w->close();
    const QRect g = w->geometry();
    // Compares the whole file, so order counts: entries already stored keep their places and new
    // ones are appended. The folder is filled in last, so a percent sign in it cannot be taken for
    // a placeholder.
    const QString expected = QString("Tab\n3\nTraceMode\ntrue\nFirst\n7\nwinLEFT\n%1\nwinWIDTH\n%2\nwinTOP\n%3\n"
                                     "winHEIGHT\n%4\nVerbose\ntrue\nFolderPath\n%5\n")
                                 .arg(g.left())
                                 .arg(g.width())
                                 .arg(g.top())
                                 .arg(g.height())
                                 .arg(defaultFolder);
    EXPECT_EQ(QString::fromUtf8(readFile(prefsPath())), expected);
}

TEST_F(StartupTest, StoredGeometryIsRestoredWithoutCreeping)
{
    writePrefs("First\n1\nwinLEFT\n40\nwinTOP\n60\nwinWIDTH\n700\nwinHEIGHT\n650\n");
    ASSERT_EQ(startUp(), -1);
    Window1* w = Window1::existing();
    EXPECT_EQ(w->geometry(), QRect(40, 60, 700, 650));
    w->close();
    // Forgets the preferences in memory, so the numbers below come from the file. The fallback 0
    // differs from each expected value, which makes a missing entry fail.
    EasyPrefs::reset();
    EasyPrefs::InitPrefFileAt(prefsPath());
    EXPECT_EQ(EasyPrefs::GetPrefNumber("winLEFT", 0), 40);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("winTOP", 0), 60);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("winWIDTH", 0), 700);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("winHEIGHT", 0), 650);
}

TEST_F(StartupTest, GeometryOffEveryScreenComesBackOntoTheFirst)
{
    writePrefs("First\n1\nwinLEFT\n-50000\nwinTOP\n90000\n");
    ASSERT_EQ(startUp(), -1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Overlapping the screen is enough; the window need not lie wholly inside it.
    EXPECT_TRUE(screen.intersects(Window1::existing()->geometry()));
}

TEST_F(StartupTest, MissingLicenceShowsTheMessageAndQuitsWithoutTouchingPreferences)
{
    QFile::remove(helpFolder + "/License.rtf");
    // First is stored, so the agreement is not what stops this start. The folder does not have to
    // exist: the bytes are only compared at the end, to show that nothing was saved.
    const QByteArray prefs = "First\n1\nFolderPath\n/nowhere/\n";
    writePrefs(prefs);
    // Both start values would fail the checks below, so the test cannot pass if the message hook
    // is never called.
    int messagesWhenShown = -1;
    bool mainVisible = true;
    desktop.onMessage = [&](const QString&) {
        messagesWhenShown = desktop.messages.size();
        mainVisible = Window1::existing()->isVisible();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(startUp(), 0);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(messagesWhenShown, 1);
    EXPECT_FALSE(mainVisible);
    EXPECT_EQ(desktop.messages, QStringList{"ERROR: The HELP folder must be in the\nsame location as the Zarno Utility app."});
    // Start-up broke off before its end, so the flag is still set; after a declined agreement it
    // is expected to be cleared.
    EXPECT_TRUE(Window1::existing()->mStartup);
    EXPECT_FALSE(Window1::existing()->isVisible());
    EXPECT_EQ(Window1::existing()->windowTitle(), "Brontel Zarno Utility Revision 1.19.9.6");
    EXPECT_EQ(readFile(prefsPath()), prefs);
    EXPECT_TRUE(Window1::existing()->StatusField()->toPlainText().isEmpty());
}

TEST_F(StartupTest, AcceptedAgreementShowsTheMainWindowAndStoresFirst)
{
    bool mainHidden = false;
    // Set up first, because startUp() does not return until the agreement is answered. The flag
    // starts as false, so the check also fails if the timer never found the window.
    answerAgreementWhenShown([](QWidget* a) { buttonIn(a, "Yes")->click(); }, &mainHidden);
    ASSERT_EQ(startUp(), -1);
    EXPECT_TRUE(mainHidden);
    Window1* w = Window1::existing();
    EXPECT_TRUE(w->m_Agree);
    EXPECT_TRUE(w->isVisible());
    w->close();
    const QStringList lines = QString::fromUtf8(readFile(prefsPath())).split('\n');
    QStringList names;
    // Steps over name and value pairs. The final line end leaves one empty part without a partner,
    // which the bound skips: nine entries give 19 parts, and the last i is 16.
    for (int i = 0; i + 1 < lines.size(); i += 2)
        names << lines[i];
    EXPECT_EQ(names, (QStringList{"winLEFT", "winWIDTH", "winTOP", "winHEIGHT", "Verbose", "First", "Tab",
                                  "FolderPath", "TraceMode"}));
    // Needed before the lookup below, where a missing name would give the index -1. First stands
    // at 5 in the names, so its value is at 5 * 2 + 1 = 11.
    ASSERT_GE(names.indexOf("First"), 0);
    EXPECT_EQ(lines[names.indexOf("First") * 2 + 1], "1");
}

TEST_F(StartupTest, DeclinedOrClosedAgreementQuitsWithZeroAndSavesAllButFirst)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> answer;
        bool textFails = false; // the agreement's text cannot be loaded
    } const cases[] = {
        {"No", [](QWidget* a) { buttonIn(a, "No")->click(); }},
        {"close box", [](QWidget* a) { a->close(); }},
        {"close box while the text failed", [](QWidget* a) { EXPECT_TRUE(windowManagerClose(a)); }, true},
        {"Yes, then the close box while the text failed",
         [](QWidget* a) {
             // With the text not loaded, Yes must not count as acceptance: the window still has to
             // be closed, and start-up still ends with 0.
             buttonIn(a, "Yes")->click();
             EXPECT_TRUE(windowManagerClose(a));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture. The first pass undoes the SetUp() that googletest ran,
        // and googletest's own TearDown() ends the last case, so the calls stay paired.
        TearDown();
        SetUp();
        if (c.textFails) {
            QFile::remove(helpFolder + "/License.rtf");
            QDir().mkpath(helpFolder + "/License.rtf");
        }
        bool mainHidden = false;
        answerAgreementWhenShown(c.answer, &mainHidden);
        EXPECT_EQ(startUp(), 0);
        EXPECT_TRUE(mainHidden);
        Window1* w = Window1::existing();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->mStartup);
        const QString prefs = QString::fromUtf8(readFile(prefsPath()));
        EXPECT_TRUE(prefs.startsWith("winLEFT\n")) << prefs.toStdString();
        // Without this entry the next start shows the agreement again.
        EXPECT_FALSE(prefs.contains("First")) << prefs.toStdString();
        EXPECT_TRUE(prefs.contains("\nTraceMode\nfalse\n"));
        EXPECT_TRUE(desktop.messages.isEmpty()) << desktop.messages.join('\n').toStdString();
    }
}

TEST_F(StartupTest, UnreadableAgreementTextShowsItsMessageAndQuitsWithoutSaving)
{
    // A folder by the licence's name exists but is no text the window can show.
    QFile::remove(helpFolder + "/License.rtf");
    QDir().mkpath(helpFolder + "/License.rtf");
    // No answer is arranged here: the failed text alone brings the message and ends the program.
    // When the window is closed by the user, as in the cases above, no message is expected.
    EXPECT_EQ(startUp(), 0);
    ASSERT_EQ(desktop.messages.size(), 1);
    EXPECT_EQ(desktop.messages[0],
              "ERROR: File not found! (License.rtf)\nThe HELP folder must be in the same\nlocation as the Zarno Utility app.");
    EXPECT_FALSE(Window1::existing()->isVisible());
    // The preference file was created empty at start-up and is not rewritten.
    EXPECT_EQ(readFile(prefsPath()), QByteArray());
}

TEST_F(StartupTest, StoredFolderIsKeptAndShownUnchanged)
{
    const QString stored = scratch.filePath("fw:with:colons") + "/";
    QDir().mkpath(stored);
    writePrefs("First\n1\nFolderPath\n" + stored.toUtf8() + "\n");
    ASSERT_EQ(startUp(), -1);
    EXPECT_EQ(Globals::m_FolderPath, stored);
    EXPECT_EQ(Window1::existing()->FolderPath()->text(), stored);
    // The default folder is created even though another one is stored and used.
    EXPECT_TRUE(QDir(QDir::homePath() + "/Brontel/Zarno_Firmware").exists());
    Window1::existing()->close();
    EXPECT_TRUE(QString::fromUtf8(readFile(prefsPath())).contains("FolderPath\n" + stored + "\n"));
}

TEST_F(StartupTest, ADefaultFolderHoldingALineEndIsUsedButNeverSaved)
{
    const QString refused = "The firmware folder path holds a line end and will not be saved in the preferences.";
    const struct {
        const char* name;
        QByteArray prefsIn;
        QString keptPart;  // what the rewritten file holds for the folder
    } rows[] = {
        {"no stored entry: none is written", "First\n1\n", ""},
        {"an empty stored entry keeps its value", "First\n1\nFolderPath\n\n", "FolderPath\n\n"},
    };
    const QByteArray realHome = qgetenv("HOME");
    // Puts HOME back even when an ASSERT leaves the test early, so later tests do not inherit the
    // changed one.
    struct Restore {
        QByteArray home;
        ~Restore() { qputenv("HOME", home); }
    } restore{realHome};

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder name holds a real line end. Written to the preferences, its second half would
        // be read as the next name and shift every pair after it.
        const QString home = QString::fromUtf8(realHome) + "/two\nlines";
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", home.toUtf8());
        writePrefs(row.prefsIn);
        ASSERT_EQ(startUp(), -1);
        Window1* w = Window1::existing();
        EXPECT_EQ(Globals::m_FolderPath, home + "/Brontel/Zarno_Firmware/");
        EXPECT_TRUE(QDir(Globals::m_FolderPath).exists());
        EXPECT_EQ(w->StatusField()->toPlainText().count(refused), 1);

        w->close();
        const QString written = QString::fromUtf8(readFile(prefsPath()));
        EXPECT_FALSE(written.contains("two")) << written.toStdString();
        // Every entry stays a name line followed by its value line.
        const QStringList lines = written.split('\n');
        // Each entry adds two line ends, so three entries split into seven parts; a stray line
        // would make the count even.
        ASSERT_EQ(lines.size() % 2, 1) << written.toStdString();
        // Names stand at even positions. A missing name also fails, since -1 % 2 is -1.
        EXPECT_EQ(lines.indexOf("winLEFT") % 2, 0);
        EXPECT_EQ(lines.indexOf("TraceMode") % 2, 0);
        EXPECT_EQ(written.contains("FolderPath"), !row.keptPart.isEmpty());
        if (!row.keptPart.isEmpty()) {
            EXPECT_TRUE(written.contains(row.keptPart)) << written.toStdString();
        }
        // The log line came at start-up, not while closing.
        EXPECT_EQ(w->StatusField()->toPlainText().count(refused), 1);

        // HOME is restored first, so the fixture is neither torn down nor set up with the odd
        // path.
        qputenv("HOME", realHome);
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, ClosingTheMainWindowSavesAtOnceAndTheProgramEndsWithTheLastWindow)
{
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    w->HelpAboutZarnoUtil_Action();
    QWidget* about = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w && top->isVisible())
            about = top;
    ASSERT_TRUE(about);

    w->close();
    EXPECT_TRUE(QString::fromUtf8(readFile(prefsPath())).contains("winLEFT\n")) << "saved when the main window closed";
    // The wait runs out with -1, which shows that closing the main window alone does not quit.
    EXPECT_EQ(waitForQuit(300), -1) << "quit although the about box is still open";

    // Queued so that the box closes while waitForQuit() is already waiting. The 30000 is a limit,
    // not a delay.
    QTimer::singleShot(0, about, [about] { about->close(); });
    EXPECT_EQ(waitForQuit(30000), 0);
}
