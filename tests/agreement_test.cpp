/*
 * Tests the licence agreement window against a started main window: its text and layout, the
 * answers given by Yes, No, the close box and the keyboard, and what happens when the text cannot
 * be loaded. Tests get the window from LicenseAgreement::instance(), click its real buttons and
 * read the answer from the main window's m_Agree flag. A press or a failed load starts a 250 ms
 * timer, so most outcomes are checked only after the event loop has run. Tests that need another
 * licence file or folder set it up before opening the window.
 */
#include "windows/LicenseAgreement.h"

#include "app/App.h"
#include "app/Window1.h"
#include "support/MainWindowFixture.h"
#include "support/QtPrinters.h"
#include "windows/BusyWheel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected as one message with two line breaks, not as three messages.
const QString kNotFound = "ERROR: File not found! (License.rtf)\n"
                          "The HELP folder must be in the same\n"
                          "location as the Zarno Utility app.";

class AgreementTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        main = startNormally();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use main
        // without checking it.
        ASSERT_TRUE(main);
        // Starts as not agreed, so a true value later can only come from the test's own actions.
        main->m_Agree = false;
    }

    // The agreement window as the first start shows it, without waiting in a modal loop.
    LicenseAgreement* openAgreement()
    {
        // The window can be deleted once it has closed, so the tests hold the result in a
        // QPointer, which then turns null.
        LicenseAgreement* w = LicenseAgreement::instance();
        w->show();
        return w;
    }

    Window1* main = nullptr;
};

TEST_F(AgreementTest, OpensWithTheAgreementTextAndTheDesignedLayout)
{
    QPointer<LicenseAgreement> w = openAgreement();
    // kill is false when the text was loaded; the failure tests below expect it to be true.
    EXPECT_FALSE(w->kill);
    EXPECT_TRUE(w->TextArea1()->toPlainText().contains("Terms of Use")) << "the RTF text shows";
    EXPECT_EQ(w->TextArea1()->textCursor().position(), 0) << "the agreement opens at its start";
    EXPECT_EQ(w->TextArea1()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(w->TextArea1()->isReadOnly());
    EXPECT_TRUE(w->ProgressWheel1()->isHidden());
    // Nothing is pending until a button is pressed, so the window waits for an answer as long as
    // it takes.
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());
    EXPECT_TRUE(desktop.messages.isEmpty());

    EXPECT_EQ(w->windowTitle(), "Software License Agreement");
    EXPECT_EQ(w->size(), QSize(765, 503));
    EXPECT_EQ(w->minimumSize(), QSize(64, 64));
    EXPECT_EQ(w->maximumSize(), QSize(32000, 32000));
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(w->StaticText1()->text(),
              "Please read the following License Agreement.  Scroll down to see the rest of the agreement.");
    EXPECT_EQ(w->StaticText2()->text(),
              "Do you accept all the terms of the preceding License Agreement?  If you choose No, the program will "
              "close.  To use this software, you must accept this agreement.");
    EXPECT_EQ(inWindow(w->TextArea1()), QRect(15, 35, 735, 385));
    EXPECT_EQ(inWindow(w->ProgressWheel1()), QRect(366, 211, 32, 32));
    EXPECT_EQ(inWindow(w->PushButton1()), QRect(558, 466, 80, 25));
    EXPECT_EQ(inWindow(w->PushButton2()), QRect(650, 466, 80, 25));
    EXPECT_EQ(w->PushButton1()->text(), "Yes");
    EXPECT_EQ(w->PushButton2()->text(), "No");
    // With no default button, Return cannot accept or decline by accident.
    for (QPushButton* b : {w->PushButton1(), w->PushButton2()}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }
    EXPECT_EQ(w->Timer1()->interval(), 250);
    EXPECT_TRUE(w->Timer1()->isSingleShot());

    EXPECT_EQ(LicenseAgreement::instance(), w.data()) << "one live agreement window";
}

TEST_F(AgreementTest, LicenceWithoutAnRtfHeaderShowsItsLines)
{
    // Written before the window opens, because the text is read at that point.
    writeFile(helpFolder + "/License.rtf", "Terms of Use\n\n1. Use\n2. Warranty\n");
    QPointer<LicenseAgreement> w = openAgreement();
    EXPECT_FALSE(w->kill);
    // The blank line and the final line break have to come through unchanged.
    EXPECT_EQ(w->TextArea1()->toPlainText(), "Terms of Use\n\n1. Use\n2. Warranty\n");
}

// Yes sets the flag and No leaves it alone, so Yes counts in either order: both two-press cases
// expect true. The flag changes at the press, while the window closes only when the timer fires.
TEST_F(AgreementTest, AnswersComeBackThroughTheMainWindowFlagAndTheWindowClosesLater)
{
    struct Case {
        const char* name;
        QList<int> presses; // 1 = Yes, 2 = No
        bool agreed;
    };
    const Case cases[] = {
        {"Yes", {1}, true},
        {"No", {2}, false},
        {"Yes then No", {1, 2}, true},
        {"No then Yes", {2, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the flag true.
        main->m_Agree = false;
        QPointer<LicenseAgreement> w = openAgreement();
        QElapsedTimer clock;
        clock.start();
        for (int press : c.presses)
            QTest::mouseClick(press == 1 ? w->PushButton1() : w->PushButton2(), Qt::LeftButton);
        EXPECT_EQ(main->m_Agree, c.agreed) << "set at once";
        EXPECT_TRUE(w->isVisible()) << "no button closes the window itself";
        EXPECT_TRUE(w->PushButton1()->isEnabled());
        EXPECT_TRUE(w->PushButton2()->isEnabled());

        // The window may be only closed or already deleted, and either counts as done.
        ASSERT_TRUE(waitUntil([&] { return !w || w->isClosed(); }));
        // The limit of 200 leaves 50 ms of slack below the timer's 250.
        EXPECT_GE(clock.elapsed(), 200) << "the timer closes it, 250 ms after the press";
        EXPECT_EQ(main->m_Agree, c.agreed);
        EXPECT_NE(LicenseAgreement::instance(), w.data()) << "a closed window is not handed out again";
        // The check above was handed a new window, which is closed here so that the next case
        // starts with its own.
        LicenseAgreement::instance()->close();
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
}

// There is no waiting between the close and the checks, so the window has to close without the
// timer.
TEST_F(AgreementTest, CloseBoxClosesAtOnceWithoutAccepting)
{
    QPointer<LicenseAgreement> w = openAgreement();
    EXPECT_TRUE(windowManagerClose(w));
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(main->m_Agree);
}

TEST_F(AgreementTest, ModalShowingReturnsOnceTheTimerHasClosedTheWindow)
{
    QPointer<LicenseAgreement> w = LicenseAgreement::instance();
    // showModal blocks, so the click is queued beforehand. With w as its context, the click is
    // dropped if the window goes away first.
    QTimer::singleShot(20, w, [w] { QTest::mouseClick(w->PushButton1(), Qt::LeftButton); });
    QElapsedTimer clock;
    clock.start();
    w->showModal();
    // The click comes after about 20 ms and the timer 250 ms later, about 270 in all, so 250
    // leaves some slack.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_TRUE(main->m_Agree);
    EXPECT_TRUE(w.isNull()) << "the window is gone once the modal showing has returned";
}

TEST_F(AgreementTest, ClosingItIsNotTheProgramsLastWindowClosing)
{
    // On the first start the main window is hidden while the agreement is shown, and the
    // program runs its own event loop with quit-on-last-window on.
    main->hide();
    App::setAutoQuit(true);
    QPointer<LicenseAgreement> w = openAgreement();
    QTimer::singleShot(20, w, [w] { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); });
    // Once the agreement has closed, the quit check that its closing queued has had its turn
    // a few turns of the loop later; only then does the test end the loop itself.
    QTimer poll;
    int turnsSinceClosed = 0;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&] {
        // At one poll every 20 ms, the fifth turn comes about 100 ms after the closing. Comparing
        // with == makes the exit call happen once.
        if ((!w || w->isClosed()) && ++turnsSinceClosed == 5)
            QCoreApplication::exit(42);
    });
    poll.start(20);
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(43); }); // the agreement never closed
    // The code tells who ended the loop: 42 is this test's own exit, 43 the 30 second limit, and
    // an ordinary quit gives 0.
    EXPECT_EQ(QCoreApplication::exec(), 42) << "the program ended when the agreement closed";
    EXPECT_TRUE(!w || w->isClosed());
}

TEST_F(AgreementTest, EscapeAndReturnAnswerNothing)
{
    QPointer<LicenseAgreement> w = openAgreement();
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_Return);
    // A press on either button would have started the timer, so an idle timer shows that no key
    // reached one.
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(main->m_Agree);
}

TEST_F(AgreementTest, GrowingTheWindowGrowsTheTextWhileYesAndNoStay)
{
    QPointer<LicenseAgreement> w = openAgreement();
    // This is 100 more each way than the designed 765 by 503. The text area grows from 735 by 385
    // to 835 by 485, while the buttons keep their designed places.
    w->resize(865, 603);
    EXPECT_EQ(inWindow(w->TextArea1()), QRect(15, 35, 835, 485));
    EXPECT_EQ(inWindow(w->StaticText2()), QRect(42, 532, 680, 40));
    EXPECT_EQ(inWindow(w->StaticText1()), QRect(42, 7, 680, 20));
    EXPECT_EQ(inWindow(w->PushButton1()), QRect(558, 466, 80, 25));
    EXPECT_EQ(inWindow(w->PushButton2()), QRect(650, 466, 80, 25));
}

// The agreement text cannot be shown: the window reports it 250 ms later and the program quits.
struct FailureCase {
    const char* name;
    // Runs before the window opens and is given an existing, empty folder to fill.
    std::function<void(const QString& folder)> prepare;
    // Runs after the window has opened, while its timer is still pending.
    std::function<void(LicenseAgreement*)> meanwhile;
};

// Three ways for the text to fail, then a press of each button with the file missing. All five
// expect the same message and the same quit, so a press must not change the outcome.
const FailureCase kFailureCases[] = {
    {"FileMissing", [](const QString&) {}, [](LicenseAgreement*) {}},
    {"FolderOfThatName", [](const QString& f) { QDir().mkpath(f + "/License.rtf"); }, [](LicenseAgreement*) {}},
    {"FileWithoutText", [](const QString& f) { writeFile(f + "/License.rtf", ""); }, [](LicenseAgreement*) {}},
    {"YesPressedMeanwhile", [](const QString&) {},
     [](LicenseAgreement* w) { QTest::mouseClick(w->PushButton1(), Qt::LeftButton); }},
    {"NoPressedMeanwhile", [](const QString&) {},
     [](LicenseAgreement* w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); }},
};

// GoogleTest uses this to print the parameter by name instead of as raw bytes. It finds the
// function through the type's namespace, so the two have to stay together.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AgreementFailureTest : public AgreementTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void TearDown() override
    {
        // The orderly quit ended every event loop; running the application's loop once
        // lets later loops of this process run again.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        AgreementTest::TearDown();
    }
};

TEST_P(AgreementFailureTest, ReportsThreeLinesThenQuits)
{
    const FailureCase& c = GetParam();
    const QString folder = scratch.filePath("broken");
    QDir().mkpath(folder);
    c.prepare(folder);
    // Set before the window opens, since that is when the licence is looked for.
    Globals::appHelpFolder = folder;

    QPointer<LicenseAgreement> w = openAgreement();
    EXPECT_TRUE(w->kill);
    EXPECT_TRUE(w->TextArea1()->toPlainText().isEmpty());
    EXPECT_TRUE(w->ProgressWheel1()->isHidden());
    EXPECT_TRUE(w->Timer1()->isActive()) << "started by the open handler";
    c.meanwhile(w);

    QElapsedTimer clock;
    clock.start();
    // The result is the exit code, or -1 when no quit comes within the limit, as the close box
    // test below expects.
    EXPECT_EQ(waitForQuit(30000), 0) << "the orderly quit with exit code 0";
    // The clock starts after the window has opened and the press is done, so part of the 250 ms is
    // already gone; 150 allows for that.
    EXPECT_GE(clock.elapsed(), 150);
    // Comparing the whole list also proves that the message came once.
    EXPECT_EQ(desktop.messages, QStringList{kNotFound});
    EXPECT_TRUE(App::quitRequested());
    EXPECT_TRUE(!w || w->isClosed()) << "the quit closes the window";
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AgreementFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The close box while the text failed: the window closes at once, its timer stops, nothing
// is reported, and the agreement is declined even after a Yes.
TEST_F(AgreementTest, CloseBoxWhileTheTextFailedClosesAtOnceAndDeclines)
{
    Globals::appHelpFolder = scratch.filePath("empty");
    QDir().mkpath(Globals::appHelpFolder);
    struct Case {
        const char* name;
        // Pointers to the accessors rather than to buttons, because each case opens a new window
        // with its own buttons.
        QList<QPushButton* (LicenseAgreement::*)() const> presses;
    } const cases[] = {
        {"no press", {}},
        {"Yes before", {&LicenseAgreement::PushButton1}},
        {"No then Yes before", {&LicenseAgreement::PushButton2, &LicenseAgreement::PushButton1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->m_Agree = false;
        QPointer<LicenseAgreement> w = openAgreement();
        ASSERT_TRUE(w->kill);
        for (auto button : c.presses)
            QTest::mouseClick((w->*button)(), Qt::LeftButton);
        // The timer may be deleted along with the window, so it is watched through a QPointer of
        // its own.
        QPointer<QTimer> timer = w->Timer1();
        // Without a running timer here, the later check that it stops would prove nothing.
        ASSERT_TRUE(timer->isActive());

        EXPECT_TRUE(windowManagerClose(w)) << "the close box is not refused";
        EXPECT_TRUE(!w || w->isClosed());
        EXPECT_TRUE(!timer || !timer->isActive()) << "the pending timer stops";
        // This holds even for the cases with a Yes, which leaves the flag true when the text has
        // loaded.
        EXPECT_FALSE(main->m_Agree) << "declined";
        // Well past the moment the timer would have fired: no message and no quit.
        EXPECT_EQ(waitForQuit(600), -1);
        EXPECT_TRUE(desktop.messages.isEmpty());
        EXPECT_FALSE(App::quitRequested());
    }
}

} // namespace
