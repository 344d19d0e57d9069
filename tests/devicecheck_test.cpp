/*
 * Checks how the main window compares the firmware revision of a simulated device with the image
 * in a folder, and when it then beeps, shows a notice, logs and enables sending. The window works
 * in two stages, each with its own timer: a device read that fills the installed label, then a
 * comparison of that label with the available one. Tests note the log length and counters, trigger
 * an action, wait until the timers and the busy flag are idle, and judge only what was added.
 * Where a notice is expected, its responder must exist before the action, because the state behind
 * the notice is captured while it is up.
 */
#include "core/BusyState.h"
#include "app/Window1.h"
#include "support/DeviceLink.h"
#include "support/MainWindowFixture.h"
#include "support/ModalResponder.h"
#include "support/QtPrinters.h"
#include "windows/MessageWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

using DeviceCheckTest = MainWindowFixture;

// Compared with whole log lines once the time stamp is gone, so it has to match the logged text
// exactly.
const QString kUnableToOpen = "Unable to open Zarno device. See Zarno Utility Help, Getting Started.";
// The log wording, without a full stop; the notice's own text ends with one. It is also counted as
// a substring of the whole log.
const QString kNewFirmware = "New firmware is available for your Zarno";

// The trailing slash lets callers append a file name directly.
QString defaultFolder() { return QDir::homePath() + "/Brontel/Zarno_Firmware/"; }

// Empties the default folder and puts one firmware image in it.
void putFirmware(const QString& name)
{
    // Clearing the folder first keeps an image from an earlier test or table row from taking part
    // in the comparison.
    QDir(defaultFolder()).removeRecursively();
    QDir().mkpath(defaultFolder());
    // An empty file is enough, since the revision shown as available comes from the name:
    // zarno0104.hex gives 01.04.
    writeFile(defaultFolder() + name, "");
}

// The log's messages without their time stamps, from character `from` on.
QStringList messagesSince(Window1* w, qsizetype from)
{
    QStringList out;
    static const QRegularExpression stamp(R"(^\d\d:\d\d:\d\d )");
    // Each line is a copy, so remove() can edit it in place. A slice taken at the old end of a
    // non-empty log begins with the line break before the new entry; skipping empty parts drops
    // that blank piece.
    for (QString line : w->StatusField()->toPlainText().mid(from).split('\n', Qt::SkipEmptyParts))
        out << line.remove(stamp);
    return out;
}

// Waits until the timers of the two checks have fired and no check runs.
bool checksDone(Window1* w, int timeoutMs = 30000)
{
    // The busy flag alone is not enough: right after a click the check may still be waiting for
    // its timer, and the wait would end before anything had run.
    return waitUntil(
        [w] {
            return !w->ZarnoRevisionsTimer()->isActive() && !w->NewRevisionsTimer()->isActive()
                && !BusyState::get().isBusy();
        },
        timeoutMs);
}

// The six controls a running check locks, in a fixed order.
QList<QWidget*> lockable(Window1* w)
{
    // The send button stays last because the expected states in the locking test are written by
    // position.
    return {w->DefaultButton(), w->BrowseButton(), w->FolderPath(), w->CheckRevisionsNowButton(),
            w->CopyNewFilesButton(), w->SendZarnoButton()};
}

QList<bool> enabledStates(Window1* w)
{
    QList<bool> states;
    for (QWidget* c : lockable(w))
        states << c->isEnabled();
    return states;
}

// What the main window showed when the new-firmware notice came up.
struct NoticeSeen {
    QString installed;
    // The starting values of this and the next two fields are ones the tests never expect, so a
    // handler that did not run cannot pass for a good result.
    bool busy = true;
    int beeps = -1;
    qsizetype logged = -1; // log entries of the new-firmware check so far
    QString title;
    QString text;
};

} // namespace

// With no device present, the failed check at start-up leaves the label at its initial text, while
// one asked for by button replaces it with dashes. In both cases sending stays disabled, and a
// newer image in the folder brings no beep.
TEST_F(DeviceCheckTest, AbsentDeviceKeepsTheStartUpLabelThenShowsDashes)
{
    putFirmware("zarno0104.hex");
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->MCUinstalledText()->text(), "??.??");
    EXPECT_FALSE(w->SendZarnoButton()->isEnabled());
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(messagesSince(w, 0).count(kUnableToOpen), 1);

    // Check Revisions Now stays disabled until the check from its timer has run.
    const qsizetype before = w->StatusField()->toPlainText().size();
    w->CheckRevisionsNowButton()->click();
    EXPECT_FALSE(w->CheckRevisionsNowButton()->isEnabled());
    EXPECT_TRUE(w->ZarnoRevisionsTimer()->isActive());
    EXPECT_FALSE(w->NewRevisionsTimer()->isActive());
    int samples = 0;
    bool enabledTooEarly = false;
    // The predicate also takes samples: until the failure message is logged, each call records
    // whether the button was enabled too early. After that it only waits for the busy flag to
    // clear.
    EXPECT_TRUE(waitUntil([&] {
        if (messagesSince(w, before).contains(kUnableToOpen))
            return !BusyState::get().isBusy();
        ++samples;
        enabledTooEarly = enabledTooEarly || w->CheckRevisionsNowButton()->isEnabled();
        return false;
    }));
    // Without at least one sample, the too-early flag would still be false and prove nothing.
    EXPECT_GE(samples, 1) << "the button was looked at before the check ran";
    EXPECT_FALSE(enabledTooEarly);
    EXPECT_TRUE(w->CheckRevisionsNowButton()->isEnabled());
    EXPECT_EQ(w->MCUinstalledText()->text(), "--");
    EXPECT_FALSE(w->SendZarnoButton()->isEnabled());
    EXPECT_EQ(messagesSince(w, before), QStringList{kUnableToOpen});
    EXPECT_TRUE(hidsim::device().events(hidsim::Event::Write).empty());
    EXPECT_EQ(desktop.beeps, 0);
}

TEST_F(DeviceCheckTest, DefaultComparesTheFolderWithTheRevisionTheCheckHasJustRead)
{
    hidsim::device().setPresent(true);
    hidsim::device().setFirmwareRevision(105);
    putFirmware("zarno0104.hex");
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->MCUinstalledText()->text(), "01.05");
    EXPECT_TRUE(w->SendZarnoButton()->isEnabled());
    // U is the sync and G the revision read that follows once the sync is answered.
    EXPECT_EQ(commandsWritten(), "UG");
    // A slow device keeps the check running past the moment the new-firmware timer fires.
    hidsim::device().setReply(hidsim::Command::Sync, hidsim::Reply::ack(300));

    NoticeSeen seen;
    ModalResponder<MessageWindow> notices([&](MessageWindow* m) {
        // The values are listed in the field order of NoticeSeen, and are read here because the
        // click below ends the moment being observed.
        seen = {w->MCUinstalledText()->text(), BusyState::get().isBusy(), desktop.beeps,
                w->StatusField()->toPlainText().count(kNewFirmware), m->windowTitle(), m->StaticText1()->text()};
        m->PushButton2()->click();
    });

    // Each row's outcome differs from what the label left by the row before would give.
    struct Case {
        const char* name;
        quint8 device;
        // The device number split at the hundreds: 103 reads 01.03 and 99 reads 00.99.
        const char* installed;
        const char* file;
        bool notice;
    } const cases[] = {
        {"device older than the folder", 103, "01.03", "zarno0104.hex", true},
        {"device equal to the folder", 104, "01.04", "zarno0104.hex", false},
        {"device older across a hundred", 99, "00.99", "zarno0100.hex", true},
        {"device newer than the folder", 105, "01.05", "zarno0104.hex", false},
    };
    // Row order matters. Before row one the label is 01.05, which against 01.04 would give no
    // notice, but 103 must give one. In row two the stale 01.03 would give a notice, but 104 must
    // not. Row three has stale 01.04 against 01.00, yet 99 needs a notice; row four has stale
    // 00.99, yet 105 needs none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hidsim::device().setFirmwareRevision(c.device);
        putFirmware(c.file);
        const QString installed = c.installed;
        const int noticesBefore = notices.shown();
        const int beepsBefore = desktop.beeps;
        const qsizetype before = w->StatusField()->toPlainText().size();
        // The log keeps the entries of earlier rows, so the count seen during the notice is
        // compared with this one and not with zero.
        const qsizetype loggedBefore = w->StatusField()->toPlainText().count(kNewFirmware);

        w->DefaultButton()->click();
        ASSERT_TRUE(checksDone(w));

        EXPECT_EQ(w->MCUinstalledText()->text(), installed);
        EXPECT_EQ(notices.shown() - noticesBefore, c.notice ? 1 : 0);
        EXPECT_EQ(desktop.beeps - beepsBefore, c.notice ? 1 : 0);
        const QStringList lines = messagesSince(w, before);
        const qsizetype read = lines.indexOf("Zarno firmware revision " + installed);
        // A missing line gives -1, which would let the order check below pass for any notice
        // entry.
        ASSERT_GE(read, 0) << lines.join('|').toStdString();
        if (c.notice) {
            EXPECT_EQ(seen.installed, installed);
            EXPECT_FALSE(seen.busy);
            EXPECT_EQ(seen.beeps, beepsBefore + 1) << "the beep comes before the notice";
            EXPECT_EQ(seen.logged, loggedBefore) << "the log entry follows the notice";
            EXPECT_EQ(seen.title, "Zarno New Firmware");
            EXPECT_EQ(seen.text, "New firmware is available for your Zarno.");
            // The revision must be logged before the new-firmware entry, which shows that the read
            // came first.
            EXPECT_GT(lines.indexOf(kNewFirmware), read);
            EXPECT_EQ(lines.count(kNewFirmware), 1);
        } else {
            EXPECT_FALSE(lines.contains(kNewFirmware));
        }
        EXPECT_TRUE(w->SendZarnoButton()->isEnabled());
        EXPECT_TRUE(w->CheckRevisionsNowButton()->isEnabled());
    }
}

// A device that is present but does not answer the sync still counts as open: sending is allowed
// and the status becomes Main. Its dashes compare as zero, so even image 00.01 is newer.
TEST_F(DeviceCheckTest, SilentDeviceEnablesSendShowsDashesAndStillGetsTheNotice)
{
    hidsim::device().setPresent(true);
    // Set before the window starts, so that the start-up check fails in the same way as the later
    // one.
    hidsim::device().setReply(hidsim::Command::Sync, hidsim::Reply::silent());
    putFirmware("zarno0001.hex");
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->MCUinstalledText()->text(), "??.??") << "a failed check during start-up keeps the label";
    EXPECT_TRUE(w->SendZarnoButton()->isEnabled());

    ModalResponder<MessageWindow> notices([](MessageWindow* m) { m->PushButton2()->click(); });
    w->DefaultButton()->click();
    ASSERT_TRUE(checksDone(w));
    EXPECT_EQ(w->MCUinstalledText()->text(), "--");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_TRUE(w->SendZarnoButton()->isEnabled());
    EXPECT_TRUE(w->CheckRevisionsNowButton()->isEnabled());
    EXPECT_EQ(notices.shown(), 1);
    EXPECT_EQ(desktop.beeps, 1);
    // One U comes from start-up and one from the click; an answered sync would have been followed
    // by G.
    EXPECT_EQ(commandsWritten(), "UU") << "no revision read after a failed sync";
}

// Calls the comparison directly with labels, status and start-up flag set by hand, so each row
// tests one rule without a device read or a timer.
TEST_F(DeviceCheckTest, NewFirmwareCheckComparesTheTwoLabels)
{
    Window1* w = startNormally();
    ModalResponder<MessageWindow> notices([](MessageWindow* m) { m->PushButton2()->click(); });
    enum Outcome { Nothing, Logged, Notice }; // Logged: log entry and send enabled; Notice: beep and notice too
    struct Case {
        const char* name;
        const char* installed;
        const char* available;
        const char* status;
        bool startup;
        Outcome outcome;
    } const cases[] = {
        {"newer", "01.03", "01.04", "Main", false, Notice},
        {"equal", "01.04", "01.04", "Main", false, Nothing},
        {"older", "01.05", "01.04", "Main", false, Nothing},
        {"compared as numbers", "99.99", "100.00", "Main", false, Notice},
        {"N/A is never older", "N/A", "01.04", "Main", false, Nothing},
        {"n/a in another case", "n/a", "99.99", "Main", false, Nothing},
        {"failed check reads as zero", "--", "00.01", "Main", false, Notice},
        {"nothing in the folder", "--", "missing", "Main", false, Nothing},
        {"device not open", "--", "01.04", "Unknown", false, Nothing},
        {"status in another case", "01.03", "01.04", "main", false, Notice},
        {"neither status: no notice", "01.03", "01.04", "", false, Logged},
        {"during start-up: no notice", "01.03", "01.04", "Main", true, Logged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->MCUinstalledText()->setText(c.installed);
        w->MCUavailableText()->setText(c.available);
        Globals::m_FirmwareStatus = c.status;
        w->mStartup = c.startup;
        // Both buttons start disabled, so finding one enabled afterwards shows that the comparison
        // did it. The check button must come back in every row, the send button only when newer
        // firmware was found.
        w->SendZarnoButton()->setEnabled(false);
        w->CheckRevisionsNowButton()->setEnabled(false);
        const int noticesBefore = notices.shown();
        const int beepsBefore = desktop.beeps;
        const qsizetype before = w->StatusField()->toPlainText().size();

        w->CheckNewRevisions();
        // The last row sets the flag, so it is cleared here and the window does not stay in
        // start-up mode after the loop.
        w->mStartup = false;

        const int notice = c.outcome == Notice ? 1 : 0;
        EXPECT_EQ(notices.shown() - noticesBefore, notice);
        EXPECT_EQ(desktop.beeps - beepsBefore, notice);
        EXPECT_EQ(messagesSince(w, before), c.outcome == Nothing ? QStringList() : QStringList{kNewFirmware});
        EXPECT_EQ(w->SendZarnoButton()->isEnabled(), c.outcome != Nothing);
        EXPECT_TRUE(w->CheckRevisionsNowButton()->isEnabled());
    }
}

// Choosing another folder changes only the available side. The comparison reuses the installed
// label from start-up, 01.03, and finds 01.04 newer.
TEST_F(DeviceCheckTest, BrowseToANewerFolderShowsTheNoticeWithoutADeviceCheck)
{
    hidsim::device().setPresent(true);
    hidsim::device().setFirmwareRevision(103);
    Window1* w = startNormally();
    ASSERT_EQ(w->MCUinstalledText()->text(), "01.03");
    // Counts device events of every kind, so any contact caused by browsing would show, not only a
    // write.
    const size_t eventsBefore = hidsim::device().events().size();
    writeFile(scratch.filePath("newer/zarno0104.hex"), "");
    desktop.chosenFolder = scratch.filePath("newer");
    // The send button must be enabled by the check itself.
    w->SendZarnoButton()->setEnabled(false);

    NoticeSeen seen;
    ModalResponder<MessageWindow> notices([&](MessageWindow* m) {
        seen.installed = w->MCUinstalledText()->text();
        seen.beeps = desktop.beeps;
        m->PushButton2()->click();
    });
    const qsizetype before = w->StatusField()->toPlainText().size();
    w->BrowseButton()->click();
    ASSERT_TRUE(checksDone(w));

    EXPECT_EQ(notices.shown(), 1);
    EXPECT_EQ(seen.installed, "01.03");
    EXPECT_EQ(seen.beeps, 1);
    EXPECT_EQ(w->MCUavailableText()->text(), "01.04");
    EXPECT_EQ(messagesSince(w, before), QStringList{kNewFirmware});
    EXPECT_TRUE(w->SendZarnoButton()->isEnabled());
    EXPECT_EQ(hidsim::device().events().size(), eventsBefore) << "the device was contacted";
}

// Samples the six controls while a check is busy, and shows that the new-firmware timer may fire
// during that time while its notice waits until the check has ended.
TEST_F(DeviceCheckTest, RunningCheckLocksTheControlsAndDefersTheNewFirmwareCheck)
{
    struct Case {
        const char* name;
        bool present;
        bool pressDefault; // else Check Revisions Now
        bool sendAfter;
    } const cases[] = {
        {"Default with an older device", true, true, true},
        {"Check Revisions Now without a device", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp for this test, so tearing down first keeps the
        // calls paired and gives each row a fresh window and device.
        TearDown();
        SetUp();
        hidsim::device().setPresent(c.present);
        hidsim::device().setFirmwareRevision(103);
        putFirmware("zarno0104.hex");
        Window1* w = startNormally();
        ASSERT_TRUE(w);
        hidsim::device().setReply(hidsim::Command::Sync, hidsim::Reply::ack(300));

        // Every log line the check writes pumps the event loop; look at the controls then.
        QList<QList<bool>> during;
        QObject::connect(w->StatusField(), &QPlainTextEdit::textChanged, w, [&] {
            if (BusyState::get().isBusy())
                during << enabledStates(w);
        });
        bool timerFiredWhileBusy = false;
        // Each firing overwrites the flag, so the last one decides.
        QObject::connect(w->NewRevisionsTimer(), &QTimer::timeout, w,
                         [&] { timerFiredWhileBusy = BusyState::get().isBusy(); });
        NoticeSeen seen;
        ModalResponder<MessageWindow> notices([&](MessageWindow* m) {
            seen.installed = w->MCUinstalledText()->text();
            seen.busy = BusyState::get().isBusy();
            m->PushButton2()->click();
        });

        (c.pressDefault ? w->DefaultButton() : w->CheckRevisionsNowButton())->click();
        ASSERT_TRUE(checksDone(w));

        // With no samples the loop below would pass without checking anything.
        ASSERT_FALSE(during.isEmpty());
        for (const QList<bool>& states : during)
            EXPECT_EQ(states, QList<bool>(6, false));
        if (c.pressDefault) {
            // Together with the idle state seen by the notice, this shows the deferral: the timer
            // fired during the slow sync, but the notice came only after the check.
            EXPECT_TRUE(timerFiredWhileBusy);
            EXPECT_EQ(notices.shown(), 1);
            EXPECT_EQ(seen.installed, "01.03");
            EXPECT_FALSE(seen.busy);
        } else {
            EXPECT_EQ(notices.shown(), 0);
            EXPECT_EQ(w->MCUinstalledText()->text(), "--");
        }
        // Five controls come back in both rows; the sixth, sending, stays disabled when no device
        // was found.
        EXPECT_EQ(enabledStates(w), (QList<bool>{true, true, true, true, true, c.sendAfter}));
    }
}
