/*
 * Drives the main window's handling of the firmware folder: scanning it for the newest image,
 * changing it by typing, browsing or the Default button, and falling back to the default when it
 * is invalid. Tests build folders under the scratch folder, put one into Globals::m_FolderPath or
 * the preference file, and trigger a scan directly or through a widget. They then compare the path
 * field, the revision label, the chosen file name and the messages. Folder and file name are
 * global state, so table rows set the folder anew before they act.
 */
#include "core/BusyState.h"
#include "app/Window1.h"
#include "device/MCULoader.h"
#include "support/HexImage.h"
#include "support/MainWindowFixture.h"
#include "support/ModalResponder.h"
#include "support/QtPrinters.h"
#include "windows/MyMsgBoxWin.h"
#include "windows/MyYesWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <dirent.h>

namespace {

using FirmwareFolderTest = MainWindowFixture;

// The doubled opening quote belongs to the expected text. The entry spans three log lines, which
// the start-up test checks one by one.
const QString kMissingEntry = "Firmware folder does not contain required Zarno firmware file\n"
                              "Click \"\"Copy new files from Brontel\"\n"
                              " or navigate to a folder containing Zarno firmware files";
const QString kInvalidFolder = "The firmware folder path is invalid.  It will be set to the default.";
const QString kUnableDefault =
    "Unable to create default folder.. Something appears to wrong with your hard drive!! You may be out of disk space.";
// This text appears in the program's own message window and is read with shownMessage, whereas
// kInvalidFolder and kUnableDefault are found in desktop.messages.
const QString kCannotCreate = "Cannot create folder!\nInvalid Path!";
const QString kQuestion = "The folder path entered does not exist\nDo you want to create this folder?";

// Asks for the home folder at each call, so the result follows HOME. It ends in a separator, which
// has to be chopped before the path goes to makeFolder.
QString defaultFolder() { return QDir::homePath() + "/Brontel/Zarno_Firmware/"; }

QString logText(Window1* w) { return w->StatusField()->toPlainText(); }

// The text of the program's message window when one is showing, else "".
QString shownMessage()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<MyMsgBoxWin*>(top);
        // A closed window stays among the top-level widgets until it is deleted, so being listed
        // does not mean it is showing.
        if (box && box->isVisible() && !box->isClosed())
            return box->MyMsgBoxText()->text();
    }
    return QString();
}

// Called at the end of a table row, so that shownMessage in the next row cannot return this row's
// message.
void closeMessages()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MyMsgBoxWin*>(top))
            box->close();
    }
    QApplication::processEvents();
}

// Folder entries in the order the file system lists them.
QStringList listingOrder(const QString& folder)
{
    // Read with readdir because QDir sorts by name unless told otherwise, which would hide the
    // order needed here. A folder that cannot be opened gives an empty list.
    QStringList names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(d);
    }
    return names;
}

// Fills a fresh folder: names ending in "/" become sub-folders, the rest empty files.
QString makeFolder(const QString& path, const QStringList& entries)
{
    // Nothing is removed first: a second call on the same path adds to what is already there.
    QDir().mkpath(path);
    for (const QString& e : entries) {
        if (e.endsWith('/'))
            QDir().mkpath(path + "/" + e);
        else
            writeFile(path + "/" + e, "");
    }
    // The separator is added here, so path must come without one. The result can go straight into
    // Globals::m_FolderPath.
    return path + "/";
}

} // namespace

// An image is named zarno, digits and .hex in any letter case, and the digits are compared as a
// number: 1000 beats 999 although "999" sorts later as text. The label pads to four digits (7
// becomes 00.07), while hmcuRevision keeps the digits as the name has them ("7").
TEST_F(FirmwareFolderTest, ScanChoosesTheNewestImageOrReportsNone)
{
    Window1* w = startNormally();
    ASSERT_TRUE(w);
    struct Case {
        const char* name;
        QStringList entries;
        const char* label;     // MCUavailableText afterwards
        // "-" is the value the program itself holds when no image was found; the checks below use
        // it to tell the two outcomes apart.
        const char* file;      // RevisionedFilename::m_mstrPath afterwards
        const char* revision;  // hmcuRevision afterwards
    } const cases[] = {
        {"names match in any letter case", {"zarno0104.hex", "ZARNO0105.HEX", "zarnofwnotes.rtf"}, "01.05",
         "ZARNO0105.HEX", "0105"},
        {"values, not texts, are compared", {"zarno999.hex", "zarno1000.hex", "Zarno0998.Hex"}, "10.00",
         "zarno1000.hex", "1000"},
        {"short revision is padded", {"zarno7.hex"}, "00.07", "zarno7.hex", "7"},
        {"a sub-folder named like firmware qualifies", {"zarno0104.hex", "zarno0200.hex/"}, "02.00", "zarno0200.hex",
         "0200"},
        {"revision zero counts as none", {"zarno0000.hex", "zarno.hex"}, "missing", "-", ""},
        {"release notes and look-alikes are ignored",
         {"zarnofwnotes.rtf", "zarno0104.hex.bak", "zarno0300.hex.txt", "fw_zarno0400.hex"}, "missing", "-", ""},
        {"empty folder", {}, "missing", "-", ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = makeFolder(scratch.filePath(QString("scan%1").arg(row++)), c.entries);
        Globals::m_FolderPath = folder;
        // Enabled beforehand, so that a disabled button afterwards must be the scan's doing.
        w->SendZarnoButton()->setEnabled(true);
        // The log already holds the start-up lines; only what is written after this point belongs
        // to the row's scan.
        const qsizetype before = logText(w).size();

        w->Checklocalfiles();

        EXPECT_EQ(w->MCUavailableText()->text(), c.label);
        EXPECT_EQ(RevisionedFilename::m_mstrPath, c.file);
        EXPECT_EQ(w->hmcuRevision, c.revision);
        EXPECT_EQ(w->HasRequiredFiles(), QString(c.file) != "-");
        EXPECT_EQ(w->FolderPath()->text(), folder);
        EXPECT_TRUE(desktop.messages.isEmpty());
        const bool none = QString(c.file) == "-";
        // A scan that finds an image leaves the send button alone.
        EXPECT_EQ(w->SendZarnoButton()->isEnabled(), !none);
        const QString written = logText(w).mid(before);
        EXPECT_EQ(written.count("Firmware folder does not contain"), none ? 1 : 0) << written.toStdString();
        // Compared by its end because a time stamp comes before the entry's first line.
        if (none) {
            EXPECT_TRUE(written.endsWith(kMissingEntry + "\n")) << written.toStdString();
        }
    }
}

// zarno104.hex and zarno0104.hex both have the value 104. Which one is listed first depends on the
// file system, so the expected name is taken from the real listing rather than written down.
TEST_F(FirmwareFolderTest, EqualRevisionsTakeTheFirstListed)
{
    Window1* w = startNormally();
    const QString folder = makeFolder(scratch.filePath("tie"), {"zarno104.hex", "zarno0104.hex", "zarno0103.hex"});
    QStringList tied = listingOrder(folder);
    tied.removeAll("zarno0103.hex");
    // Guards first() below, which must not be called on an empty list.
    ASSERT_EQ(tied.size(), 2);
    Globals::m_FolderPath = folder;
    w->Checklocalfiles();
    EXPECT_EQ(RevisionedFilename::m_mstrPath, tied.first());
    EXPECT_EQ(w->MCUavailableText()->text(), "01.04");
}

// The scan at start-up sets the label, the file name and the button just as a later one does; only
// the log entry is left out.
TEST_F(FirmwareFolderTest, StartUpScanOfAnEmptyFolderWritesNoLogEntryButALaterScanDoes)
{
    Window1* w = startNormally();
    EXPECT_EQ(Globals::m_FolderPath, defaultFolder());
    EXPECT_EQ(w->MCUavailableText()->text(), "missing");
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "-");
    EXPECT_FALSE(w->SendZarnoButton()->isEnabled());
    EXPECT_FALSE(logText(w).contains("Firmware folder does not contain")) << logText(w).toStdString();

    w->Checklocalfiles();
    const QStringList lines = logText(w).split('\n');
    // indexOf with a regular expression must match the whole line, hence the trailing ".*". Only
    // the first of the three lines carries the time stamp.
    const qsizetype at = lines.indexOf(QRegularExpression(R"(^\d\d:\d\d:\d\d Firmware folder does not contain .*)"));
    ASSERT_GE(at, 0) << logText(w).toStdString();
    ASSERT_GT(lines.size(), at + 2);
    EXPECT_EQ(lines[at + 1], "Click \"\"Copy new files from Brontel\"");
    EXPECT_EQ(lines[at + 2], " or navigate to a folder containing Zarno firmware files");
}

TEST_F(FirmwareFolderTest, InvalidStoredFolderAtStartUpFallsBackToTheDefault)
{
    writePrefs("First\n1\nFolderPath\n" + scratch.filePath("gone").toUtf8() + "/\n");
    // A start with a usable folder gives the same -1 in the last test, so falling back to the
    // default does not change the result of the start.
    ASSERT_EQ(startUp(), -1);
    Window1* w = Window1::existing();
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(desktop.messages, QStringList{kInvalidFolder});
    EXPECT_EQ(Globals::m_FolderPath, defaultFolder());
    EXPECT_EQ(w->FolderPath()->text(), defaultFolder());
    EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
}

// A folder that has gone and an empty path are treated alike: one beep, one message, and the
// default folder takes over in both the global and the field.
TEST_F(FirmwareFolderTest, InvalidFolderLaterIsReplacedByTheDefaultCreatedAnew)
{
    Window1* w = startNormally();
    struct Case {
        const char* name;
        QString stored;
    } const cases[] = {
        {"folder removed meanwhile", scratch.filePath("removed") + "/"},
        {"no folder stored", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.messages.clear();
        desktop.beeps = 0;
        // Removes the parent too, so the scan has to create both levels of the default folder
        // again.
        QDir(QDir::homePath() + "/Brontel").removeRecursively();
        Globals::m_FolderPath = c.stored;
        w->Checklocalfiles();
        EXPECT_EQ(desktop.beeps, 1);
        EXPECT_EQ(desktop.messages, QStringList{kInvalidFolder});
        EXPECT_EQ(Globals::m_FolderPath, defaultFolder());
        EXPECT_EQ(w->FolderPath()->text(), defaultFolder());
        EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
        EXPECT_EQ(w->MCUavailableText()->text(), "missing");
    }
}

// When the default cannot be created either, the scan gives up after a second beep and message.
// The folder, label, revision, file name and button all stay as the last good scan left them, even
// though that folder no longer exists.
TEST_F(FirmwareFolderTest, WithoutAHomeFolderTheScanStopsAndKeepsEveryValue)
{
    Window1* w = startNormally();
    const QString firmware = makeFolder(scratch.filePath("kept"), {"zarno0104.hex"});
    Globals::m_FolderPath = firmware;
    // Gives the label, revision and file name values that differ from those of an empty folder, so
    // that keeping them can be seen.
    w->Checklocalfiles();
    w->SendZarnoButton()->setEnabled(true);
    QDir(firmware).removeRecursively();

    const QByteArray home = qgetenv("HOME");
    // The scratch folder can be written to, so creating the whole path would succeed. The expected
    // failure needs the program to refuse to create a missing home folder itself.
    qputenv("HOME", scratch.filePath("no-such-home").toUtf8());
    w->Checklocalfiles();
    // Put back before the checks, as the variable belongs to the whole process and later code
    // reads it.
    qputenv("HOME", home);

    EXPECT_EQ(desktop.beeps, 2);
    EXPECT_EQ(desktop.messages, (QStringList{kInvalidFolder, kUnableDefault}));
    EXPECT_EQ(Globals::m_FolderPath, firmware);
    EXPECT_EQ(w->FolderPath()->text(), firmware);
    EXPECT_EQ(w->MCUavailableText()->text(), "01.04");
    EXPECT_EQ(w->hmcuRevision, "0104");
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "zarno0104.hex");
    EXPECT_TRUE(w->SendZarnoButton()->isEnabled());
}

// An existing folder is tidied and taken without a question; any other path asks first. No puts
// the stored path back into the field and rescans. Yes creates the folder exactly as typed,
// keeping colons and backslashes, or reports that it cannot. The row with CURRENT needs a file
// system that tells letter cases apart.
TEST_F(FirmwareFolderTest, TypedPathIsTakenAskedForOrRefused)
{
    Window1* w = startNormally();
    enum Answer { NotAsked, No, Yes };
    // %B stands for the row's own folder; it holds current/ (the stored folder, with
    // zarno0101.hex), target/ (zarno0200.hex) and the file file.txt.
    struct Case {
        const char* name;
        QString typed;
        Answer answer;
        QString folderAfter;   // Globals::m_FolderPath
        // Differs from folderAfter only where the path is refused: the stored folder stays, but
        // the field keeps the typed text.
        QString fieldAfter;
        const char* labelAfter; // "01.01": no rescan; "01.02": the stored folder rescanned
        QString message;       // the program's message window
        QString created;       // a folder that must exist afterwards
    } const cases[] = {
        {"existing folder without trailing separator", "%B/target", NotAsked, "%B/target/", "%B/target/", "02.00", "", ""},
        {"existing folder with trailing separator", "%B/target/", NotAsked, "%B/target/", "%B/target/", "02.00", "", ""},
        {"untidy path to an existing folder", "%B/current/../target//", NotAsked, "%B/target/", "%B/target/", "02.00", "", ""},
        {"the stored path only rescans", "%B/current/", NotAsked, "%B/current/", "%B/current/", "01.02", "", ""},
        {"another letter case is another path", "%B/CURRENT/", No, "%B/current/", "%B/current/", "01.02", "", ""},
        {"a file asks; No keeps the folder", "%B/file.txt", No, "%B/current/", "%B/current/", "01.02", "", ""},
        {"Yes with an empty field changes nothing", "", Yes, "%B/current/", "%B/current/", "01.01", "", ""},
        {"Yes creates the folder as typed", "%B/new/fw:x\\y", Yes, "%B/new/fw:x\\y/", "%B/new/fw:x\\y/", "missing", "",
         "%B/new/fw:x\\y"},
        {"Yes on a file cannot create it", "%B/file.txt", Yes, "%B/current/", "%B/file.txt", "01.01", kCannotCreate, ""},
        {"Yes below a file cannot create it", "%B/file.txt/sub", Yes, "%B/current/", "%B/file.txt/sub", "01.01",
         kCannotCreate, ""},
        {"Yes on a name with a line feed is refused", "%B/bad\nname", Yes, "%B/current/", "%B/bad\nname", "01.01",
         kCannotCreate, ""},
        {"Yes on a name with a carriage return is refused", "%B/bad\rname", Yes, "%B/current/", "%B/bad\rname",
         "01.01", kCannotCreate, ""},
        {"an existing folder with a line feed is refused", "%B/odd\nname", NotAsked, "%B/current/", "%B/odd\nname",
         "01.01", kCannotCreate, ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = scratch.filePath(QString("typed%1").arg(row++));
        // The parameter is a copy, so replacing %B leaves the row's own text alone.
        auto at = [&base](QString s) { return s.replace("%B", base); };
        const QString current = makeFolder(base + "/current", {"zarno0101.hex"});
        makeFolder(base + "/target", {"zarno0200.hex"});
        makeFolder(base + "/odd\nname", {"zarno0300.hex"});
        writeFile(base + "/file.txt", "not a folder");
        Globals::m_FolderPath = current;
        w->Checklocalfiles();
        // The starting point for labelAfter: a row that ends on 01.01 has not scanned again, since
        // zarno0102.hex is added next and would win.
        ASSERT_EQ(w->MCUavailableText()->text(), "01.01");
        // Shows whether the stored folder is scanned again.
        writeFile(current + "zarno0102.hex", "");

        QStringList asked;
        // Must exist before the key press, because the question is asked and answered within it:
        // the checks after keyClick already expect the outcome.
        ModalResponder<MyYesWindow> responder([&](MyYesWindow* q) {
            asked << q->LabelText()->text() << q->LabelText2()->text();
            (c.answer == Yes ? q->YesButton() : q->CancelButton())->click();
        });
        w->FolderPath()->setText(at(c.typed));
        QTest::keyClick(w->FolderPath(), Qt::Key_Return);

        if (c.answer == NotAsked) {
            EXPECT_EQ(responder.shown(), 0);
        } else {
            EXPECT_EQ(responder.shown(), 1);
            // The second label shows the path as typed, not a tidied form of it.
            EXPECT_EQ(asked, (QStringList{kQuestion, at(c.typed)}));
        }
        EXPECT_EQ(Globals::m_FolderPath, at(c.folderAfter));
        EXPECT_EQ(w->FolderPath()->text(), at(c.fieldAfter));
        EXPECT_EQ(w->MCUavailableText()->text(), c.labelAfter);
        // shownMessage returns a null string when no window is open, and Qt treats that as equal
        // to "".
        EXPECT_EQ(shownMessage(), c.message);
        if (!c.created.isEmpty()) {
            EXPECT_TRUE(QFileInfo(at(c.created)).isDir());
        }
        // Checked in each row: a refused name must not leave a folder behind.
        EXPECT_FALSE(QFileInfo::exists(base + "/bad\nname"));
        EXPECT_FALSE(QFileInfo::exists(base + "/bad\rname"));
        EXPECT_TRUE(desktop.messages.isEmpty());
        closeMessages();
    }
}

// "tmp" is taken as /tmp, not as a folder below the working directory, so /tmp must exist for this
// test. The root must stay "/" and not become "//".
TEST_F(FirmwareFolderTest, TypedPathWithoutLeadingSeparatorStartsAtTheRoot)
{
    Window1* w = startNormally();
    // Answers a question that should not come, so that a failure is reported instead of leaving
    // the test waiting.
    ModalResponder<MyYesWindow> responder([](MyYesWindow* q) { q->CancelButton()->click(); });
    w->FolderPath()->setText("tmp");
    QTest::keyClick(w->FolderPath(), Qt::Key_Return);
    EXPECT_EQ(responder.shown(), 0) << "asked to create a folder that exists";
    EXPECT_EQ(Globals::m_FolderPath, "/tmp/");

    w->FolderPath()->setText("/");
    QTest::keyClick(w->FolderPath(), Qt::Key_Return);
    EXPECT_EQ(Globals::m_FolderPath, "/");
    EXPECT_EQ(w->FolderPath()->text(), "/");
}

TEST_F(FirmwareFolderTest, ReturnAndEnterApplyAndAreConsumedTabAppliesAndMovesOn)
{
    Window1* w = startNormally();
    // Widgets have keyboard focus only in the active window, and the focus checks below depend on
    // it.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QLineEdit* field = w->FolderPath();
    // Counts the Return presses that get as far as the line edit. The window is expected to take
    // the key before that, so the count stays 0.
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    struct Case {
        const char* name;
        Qt::Key key;
        bool applied;
        QWidget* focusAfter;
    } const cases[] = {
        {"Return", Qt::Key_Return, true, w->TabPanel1()},
        {"Enter", Qt::Key_Enter, true, w->TabPanel1()},
        {"Tab", Qt::Key_Tab, true, w->CheckRevisionsNowButton()},
        {"another key", Qt::Key_Period, false, field},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = Globals::m_FolderPath;
        // Each row has its own revision: row 0 makes zarno0110.hex with label 01.10, row 3
        // zarno0113.hex with 01.13. A label can therefore not match by being left over from the
        // row before.
        const QString folder =
            makeFolder(scratch.filePath(QString("key%1").arg(row)), {QString("zarno01%1.hex").arg(10 + row)});
        // The row number is advanced here, after its last use in this pass.
        const QString label = QString("01.%1").arg(10 + row++);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Typed without the separator, so an applied path can be told by the one the program adds.
        field->setText(folder.chopped(1));
        field->end(false);
        QTest::keyClick(field, c.key);
        EXPECT_EQ(Globals::m_FolderPath, c.applied ? folder : stored);
        EXPECT_EQ(w->MCUavailableText()->text() == label, c.applied);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == c.focusAfter || c.focusAfter->isAncestorOf(focus))
            << (focus ? focus->metaObject()->className() : "no focus");
    }
    // The last row's period went into the text as an ordinary character and applied nothing.
    EXPECT_EQ(field->text(), scratch.filePath("key3."));
    EXPECT_EQ(returns.count(), 0) << "Return reached the field";
}

// Unlike a typed path, a refused choice puts the stored path back into the field and rescans it,
// just as cancelling does; hence 01.02 in both rows.
TEST_F(FirmwareFolderTest, BrowseTakesTheChosenFolderOrKeepsTheOldOneAndChecksForNewFirmware)
{
    Window1* w = startNormally();
    struct Case {
        const char* name;
        QString chosen;        // what the chooser answers ("" = cancelled)
        QString folderAfter;
        const char* labelAfter; // "01.02": the stored folder rescanned
        QString message;
    } const cases[] = {
        {"chosen", "%B/target", "%B/target/", "02.00", ""},
        {"chosen with trailing separator", "%B/target/", "%B/target/", "02.00", ""},
        {"cancelled", "", "%B/current/", "01.02", ""},
        {"chosen name with a line feed", "%B/odd\nname", "%B/current/", "01.02", kCannotCreate},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = scratch.filePath(QString("browse%1").arg(row++));
        auto at = [&base](QString s) { return s.replace("%B", base); };
        const QString current = makeFolder(base + "/current", {"zarno0101.hex"});
        makeFolder(base + "/target", {"zarno0200.hex"});
        makeFolder(base + "/odd\nname", {"zarno0300.hex"});
        Globals::m_FolderPath = current;
        w->Checklocalfiles();
        writeFile(current + "zarno0102.hex", "");
        desktop.chooserCalls.clear();
        // The chooser's answer has to be in place before the click, which runs the whole exchange.
        desktop.chosenFolder = at(c.chosen);
        // Disabled first, so that finding it enabled later shows the check has run.
        w->CheckRevisionsNowButton()->setEnabled(false);

        w->BrowseButton()->click();

        ASSERT_EQ(desktop.chooserCalls.size(), 1);
        // The chooser gets its title, the text of its button and the folder to start in.
        EXPECT_EQ(desktop.chooserCalls[0], (QStringList{"Select Firmware Folder", "Select", current}));
        EXPECT_EQ(Globals::m_FolderPath, at(c.folderAfter));
        EXPECT_EQ(w->FolderPath()->text(), at(c.folderAfter));
        EXPECT_EQ(w->MCUavailableText()->text(), c.labelAfter);
        EXPECT_EQ(shownMessage(), c.message);
        // The new-firmware check follows from its timer and enables Check Revisions Now.
        EXPECT_TRUE(w->NewRevisionsTimer()->isActive());
        // Browse starts only one of the two checks; the Default button starts both.
        EXPECT_FALSE(w->ZarnoRevisionsTimer()->isActive());
        EXPECT_TRUE(waitUntil([&] { return w->CheckRevisionsNowButton()->isEnabled(); }));
        closeMessages();
    }
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(FirmwareFolderTest, BrowseOpensWithoutAStartFolderWhenTheStoredOneIsGone)
{
    Window1* w = startNormally();
    Globals::m_FolderPath = scratch.filePath("vanished") + "/";
    w->BrowseButton()->click();
    ASSERT_EQ(desktop.chooserCalls.size(), 1);
    EXPECT_EQ(desktop.chooserCalls[0][2], "");
    // Cancelled: the rescan finds the folder invalid and takes the default.
    EXPECT_EQ(desktop.messages, QStringList{kInvalidFolder});
    EXPECT_EQ(Globals::m_FolderPath, defaultFolder());
}

// A missing default folder is created by way of the invalid-folder fallback, so that row also gets
// its beep and message although the user asked for the default.
TEST_F(FirmwareFolderTest, DefaultSelectsTheDefaultFolderCreatingItWhenMissingAndStartsBothChecks)
{
    Window1* w = startNormally();
    struct Case {
        const char* name;
        bool defaultExists;
    } const cases[] = {{"default folder exists", true}, {"default folder missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.messages.clear();
        desktop.beeps = 0;
        Globals::m_FolderPath = makeFolder(scratch.filePath("elsewhere"), {"zarno0101.hex"});
        // Leaves the label at 01.01, which neither row expects, so the label checked after the
        // click must come from a new scan.
        w->Checklocalfiles();
        QDir(QDir::homePath() + "/Brontel").removeRecursively();
        if (c.defaultExists)
            makeFolder(defaultFolder().chopped(1), {"zarno0105.hex"});

        w->DefaultButton()->click();

        EXPECT_EQ(desktop.beeps, c.defaultExists ? 0 : 1);
        EXPECT_EQ(desktop.messages, c.defaultExists ? QStringList() : QStringList{kInvalidFolder});
        EXPECT_EQ(Globals::m_FolderPath, defaultFolder());
        EXPECT_EQ(w->FolderPath()->text(), defaultFolder());
        EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
        EXPECT_EQ(w->MCUavailableText()->text(), c.defaultExists ? "01.05" : "missing");
        EXPECT_TRUE(w->ZarnoRevisionsTimer()->isActive());
        EXPECT_TRUE(w->NewRevisionsTimer()->isActive());
        // Let both checks run before the next row.
        EXPECT_TRUE(waitUntil([&] {
            // A timer that has run out is no longer active while its check may still be under way,
            // so the busy state is asked too.
            return !w->ZarnoRevisionsTimer()->isActive() && !w->NewRevisionsTimer()->isActive()
                && !BusyState::get().isBusy();
        }));
    }
}

// A stored folder without its trailing separator (a hand-edited preference file) is shown
// and scanned as it stands; the files in it must still be reached. Fails while the loader,
// the Intel HEX check and the release notes join the folder and the name without a separator.
TEST_F(FirmwareFolderTest, FilesAreReachedWhateverTheStoredFolderEndsWith)
{
    const QString folder = scratch.filePath("bare");
    writeFile(folder + "/zarno0104.hex", HexImage().data(0x1D008000, "\x01\x02").endOfFile().text());
    writeFile(folder + "/zarnofwnotes.rtf", "{\\rtf1 notes}");
    // Shows that the image is good when reached by its full path, so a failure further down points
    // to how folder and name are joined.
    ASSERT_TRUE(MCULoader::Verify(folder + "/zarno0104.hex"));
    writePrefs("First\n1\nFolderPath\n" + folder.toUtf8() + "\n");
    ASSERT_EQ(startUp(), -1);
    Window1* w = Window1::existing();
    EXPECT_EQ(w->FolderPath()->text(), folder);
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "zarno0104.hex");
    // Only the bare file name is passed, so the check has to add the stored folder itself.
    EXPECT_TRUE(MCULoader::ValidateIntelHex(RevisionedFilename::m_mstrPath));
    EXPECT_TRUE(w->ShowReleaseNotes());
    ASSERT_EQ(desktop.started.size(), 1);
    // Exactly one separator is expected; plain joining would ask for "barezarnofwnotes.rtf".
    EXPECT_EQ(desktop.started[0], (QStringList{"xdg-open", folder + "/zarnofwnotes.rtf"}));
}
