// How the tree operations walk, shown against a server played by the test:
// the root is the directory asked for, a failed download gives the caller's
// local folder back, the uploads work where they are told and leave their top
// folder, a handler without a data connection ends cleanly, and a local
// folder that cannot be read ends an upload instead of passing for empty.

#include "support/FtpSessionHelpers.h"
#include "support/QtPrinters.h"
#include "support/ScriptedTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// After the first CWD the answer to PWD decides whether the walk may start. An absolute name must
// come back the same but for a trailing slash. A relative one must come back as an absolute path
// whose last part is that name: for "fw", /home/u/fw passes, while /home/u/xfw and a bare fw do
// not.
TEST(FtpTreeWalk, TheFirstWorkingDirectoryMustBeTheOneAskedFor)
{
    struct Case {
        QByteArray asked;
        QByteArray pwdLine;  // the answer to the first PWD
        QByteArray file;     // the root's file as fetched; empty: the walk must end
        // In the cases that must fail, this holds the end of the error message instead: the path
        // the server gave, or its whole reply line if that has no quoted path.
        const char* local;   // where it lands below the local folder
    };
    const Case cases[] = {
        {"/pub/fw", "257 \"/pub/fw\" is the current directory.", "/pub/fw/a.txt", "local/fw/a.txt"},
        {"/pub/fw", "257 \"/pub/fw/\"", "/pub/fw/a.txt", "local/fw/a.txt"},
        {"/pub/fw/", "257 \"/pub/fw\"", "/pub/fw/a.txt", "local/fw/a.txt"},
        {"fw", "257 \"/home/u/fw\"", "/home/u/fw/a.txt", "local/fw/a.txt"},
        {"/", "257 \"/\"", "/a.txt", "local/a.txt"},  // the server's root has no folder of its own
        {"/pub/fw", "257 \"/\"", {}, "/"},
        {"/pub/fw", "257 \"/pub\"", {}, "/pub"},
        {"/pub/fw", "257 \"/pub/FW\"", {}, "/pub/FW"},
        {"/pub/fw", "257 \"/pub/fw/x\"", {}, "/pub/fw/x"},
        {"/pub/fw", "257 no quoted path", {}, "257 no quoted path"},
        {"fw", "257 \"/home/u/xfw\"", {}, "/home/u/xfw"},
        {"fw", "257 \"fw\"", {}, "fw"},
        {"/", "257 \"/pub\"", {}, "/pub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.asked + " answered " + c.pwdLine).toStdString());
        HostileTree t;
        // This file has the same name as the one on the server. If the root's contents went
        // straight into the local folder instead of into fw, it would be overwritten and the final
        // comparison would fail.
        putFile(t.local + "/a.txt", "the caller's own file");
        const int before = t.startDownload(QString::fromLatin1(c.asked));
        ASSERT_GE(before, 0);
        ASSERT_EQ(t.passive(), "CWD " + c.asked);
        t.server.say("250 OK.");
        ASSERT_EQ(t.server.next(), "PWD");
        t.server.say(c.pwdLine);
        QMap<QString, QByteArray> expected{{"keep.txt", "keep"}, {"local", "<dir>"},
                                           {"local/a.txt", "the caller's own file"}};
        if (c.file.isEmpty()) {
            ASSERT_TRUE(waitForEnding(t.status(), before));
            EXPECT_EQ(t.status()->lastError(), QString("Error: Unexpected server directory: ") + c.local);
            EXPECT_TRUE(t.server.silentFor(200)) << "no LIST";
        } else {
            ASSERT_EQ(t.server.next(), "LIST -a");
            t.server.say("150 Here comes the listing.");
            t.server.sendData(listingLine("-rw-r--r--", "a.txt"));
            t.server.closeData();
            t.server.say("226 Done.");
            EXPECT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_TRUE(t.sendFile(c.file, "fetched"));
            EXPECT_EQ(t.server.next(), "CDUP");
            t.server.say("250 OK.");
            ASSERT_TRUE(waitForEnding(t.status(), before));
            EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
            const QString landed = c.local;
            // For "local/fw/a.txt" the added folder is "local/fw". When the server's root is
            // downloaded, the file goes directly into local, which is expected already, and
            // replaces the caller's file of that name.
            if (landed != "local/a.txt")
                expected[QFileInfo(landed).path()] = "<dir>";
            expected[landed] = "fetched";
        }
        EXPECT_EQ(t.sandboxTree(), expected);
    }
}

// During a download the session's local path moves along with the walk. On success it stays at the
// folder that was made; on an error it returns to exactly what the caller had set, so a retry does
// not begin somewhere inside the tree.
TEST(FtpTreeWalk, AnErrorEndingGivesTheCallersLocalFolderBack)
{
    struct Case {
        const char* name;
        QByteArray retrReply;  // empty: the server falls silent
        bool success;
    } const cases[] = {
        {"success", "150 Sending.", true},
        {"a file refused", "550 No such file.", false},
        {"the time-out", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        const int before = t.startDownload("/pub");
        ASSERT_GE(before, 0);
        ASSERT_TRUE(t.listDirectory("/pub", listingLine("drwxr-xr-x", "sub")));
        ASSERT_TRUE(t.listDirectory("/pub/sub", listingLine("-rw-r--r--", "b.txt")));
        EXPECT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set.");
        // Deep inside the tree when it ends.
        ASSERT_EQ(t.passive(), "RETR /pub/sub/b.txt");
        EXPECT_EQ(t.session.GetLocalDirectoryPathName(), t.local + "/pub/sub/");
        if (!c.retrReply.isEmpty())
            t.server.say(c.retrReply);
        if (c.success) {
            t.server.sendData("b");
            t.server.closeData();
            t.server.say("226 Done.");
            // Leaving sub is followed by a PWD that must name /pub. Leaving the root is not
            // followed by one, because the walk is over.
            EXPECT_EQ(t.server.next(), "CDUP");
            t.server.say("250 OK.");
            EXPECT_EQ(t.server.next(), "PWD");
            t.server.say("257 \"/pub\"");
            EXPECT_EQ(t.server.next(), "CDUP");
            t.server.say("250 OK.");
        }
        // With the silent server only the client's own time-out ends the operation, so the wait
        // must outlast it.
        ASSERT_TRUE(waitForEnding(t.status(), before, 10000));
        if (c.success) {
            EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
            EXPECT_EQ(t.session.GetLocalDirectoryPathName(), t.local + "/pub/");
        } else {
            EXPECT_FALSE(t.status()->errors.isEmpty());
            EXPECT_EQ(t.session.GetLocalDirectoryPathName(), t.local);
        }
    }
}

TEST(FtpTreeWalk, UploadsWorkEveryEntryToTheTopFoldersEnd)
{
    struct Case {
        const char* name;
        bool open;
    } const cases[] = {{"open session: where it stands", true}, {"new session: into ServerDirectory", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        putFile(t.local + "/top/a.txt", "A");
        putFile(t.local + "/top/sub/b.txt", "B");
        t.session.SetLocalDirectoryPathName(t.local + "/top");
        t.session.SetServerDirectoryPathName("/srv");
        const int before = t.startUpload(c.open);
        ASSERT_GE(before, 0);
        if (!c.open) {
            ASSERT_TRUE(t.acceptUser());
            ASSERT_EQ(t.server.next(), "CWD /srv");
            t.server.say("250 OK.");
        }
        ASSERT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set.");
        // STOR carries a bare name, so the file lands wherever the preceding CWD or CDUP has put
        // the session. The lambda returns nothing because ASSERT_EQ needs a function without a
        // return value.
        auto store = [&](const QByteArray& name, const QByteArray& content) {
            ASSERT_EQ(t.passive(), "STOR " + name);
            t.server.say("150 Ok to send data.");
            EXPECT_EQ(t.server.receiveDataUntilClosed(), content);
            t.server.say("226 Transfer complete.");
        };
        store("a.txt", "A");
        // The client tries to enter the folder first and makes it only after a refusal, so a
        // folder that already exists is simply used.
        ASSERT_EQ(t.server.next(), "CWD sub");
        t.server.say("550 No such directory.");
        ASSERT_EQ(t.server.next(), "MKD sub");
        t.server.say("257 \"/srv/sub\" created.");
        ASSERT_EQ(t.server.next(), "CWD sub");
        t.server.say("250 OK.");
        store("b.txt", "B");
        ASSERT_EQ(t.server.next(), "CDUP");  // out of sub
        t.server.say("250 OK.");
        ASSERT_EQ(t.server.next(), "CDUP");  // out of the folder the contents went into
        t.server.say("250 OK.");
        if (!c.open) {
            ASSERT_EQ(t.server.next(), "QUIT");
            t.server.say("221 Goodbye.");
        }
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
        EXPECT_TRUE(t.server.silentFor(200));
    }
}

// The test deletes the session's data socket just before the reply whose handler would use it: the
// PWD answer that leads to LIST, or the PASV answer that leads to RETR. The handler must notice
// that the socket is gone and end the operation without a further command.
TEST(FtpTreeWalk, AHandlerWithoutADataConnectionEndsTheOperation)
{
    struct Case {
        const char* name;
        bool atTheFile;  // else at the first listing
    } const cases[] = {{"the listing", false}, {"a file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        const int before = t.startDownload("/pub");
        ASSERT_GE(before, 0);
        if (!c.atTheFile) {
            ASSERT_EQ(t.passive(), "CWD /pub");
            t.server.say("250 OK.");
            ASSERT_EQ(t.server.next(), "PWD");
            delete t.session.GetDataSocket();
            t.server.say("257 \"/pub\"");
        } else {
            ASSERT_TRUE(t.listDirectory("/pub", listingLine("-rw-r--r--", "a.txt")));
            ASSERT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_EQ(t.server.next(), "PASV");
            delete t.session.GetDataSocket();
            t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
        }
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastError(), "Data Socket is no longer active.");
        EXPECT_TRUE(t.server.silentFor(200));
    }
}

// A listing that names one directory again and again: the walk enters it once.
TEST(FtpTreeWalk, ADirectoryListedManyTimesIsWalkedOnce)
{
    // The script allows a single visit to /pub/d, then expects the walk to leave /pub. A second
    // visit would show up as an unexpected command, and in a delete it would enter a directory
    // that has just been removed.
    struct Case {
        const char* name;
        bool del;   // a tree delete, else a tree download
        int copies;
    } const cases[] = {
        {"download, twice", false, 2},
        {"delete, twice", true, 2},
        {"download, 16,000 times", false, 16000},
        {"delete, 16,000 times", true, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        ASSERT_TRUE(t.logOn());
        t.session.SetServerDirectoryPathName("/pub");
        QByteArray listing = listingLine("-rw-r--r--", "f.txt");
        for (int i = 0; i < c.copies; ++i)
            listing += listingLine("drwxr-xr-x", "d");
        // The clock starts before the operation, so it covers reading the long listing and sorting
        // out its repeats. With 16,000 copies, work that grows too fast with their number would
        // exceed the bound.
        QElapsedTimer clock;
        clock.start();
        const int before = t.status()->endings();
        if (c.del) {
            t.session.DeleteDir();
            ASSERT_TRUE(t.listDirectory("/pub", listing, {}, false));
            EXPECT_EQ(t.server.next(), "DELE /pub/f.txt");
            t.server.say("250 Deleted.");
        } else {
            t.session.GetDir();
            ASSERT_TRUE(t.listDirectory("/pub", listing));
            EXPECT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_TRUE(t.sendFile("/pub/f.txt", "F"));
        }
        // The default arguments expect a CWD even in a delete: the root is taken where the session
        // stands, but a subdirectory has to be entered.
        ASSERT_TRUE(t.listDirectory("/pub/d", {}));
        EXPECT_EQ(t.server.next(), "CDUP");
        t.server.say("250 OK.");
        if (c.del) {
            EXPECT_EQ(t.server.next(), "RMD /pub/d");
            t.server.say("250 Removed.");
        }
        EXPECT_EQ(t.server.next(), "PWD");
        t.server.say("257 \"/pub\"");
        EXPECT_EQ(t.server.next(), "CDUP");
        t.server.say("250 OK.");
        if (c.del) {
            EXPECT_EQ(t.server.next(), "RMD /pub");
            t.server.say("250 Removed.");
        }
        ASSERT_TRUE(waitForEnding(t.status(), before, 20000));
        EXPECT_EQ(t.status()->lastSuccess(),
                  c.del ? "The directory has been deleted." : "Directory Transfer Complete.");
        EXPECT_TRUE(t.server.silentFor(200));
        EXPECT_LT(clock.elapsed(), 20000) << "loose bound";
    }
}

// ---------------------------------------------------------------- unreadable folders

constexpr const char* kUnprivileged = "ZARNO_TEST_UNPRIVILEGED";

// Tells the calling test what is left to do: run its body in this process, return because the
// child has already run it and been checked, or skip because root's rights cannot be given up
// here.
enum class Privilege { RunHere, RanAsNobody, CannotDrop };

// Root reads every folder, so as root the test runs again as "nobody" and its
// outcome is checked here.
Privilege runAsNobodyWhenRoot(const char* testName)
{
    if (::geteuid() != 0)
        return Privilege::RunHere;
    // The child process carries this variable. Finding it while still root means that the change
    // of user had no effect, and stopping here keeps the test from starting itself over and over.
    if (qEnvironmentVariableIsSet(kUnprivileged)) {
        ADD_FAILURE() << "still root after setpriv";
        return Privilege::RanAsNobody;
    }
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        return Privilege::CannotDrop;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUnprivileged, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The user, the group and the supplementary groups are all changed, so none of root's
    // memberships remain. The filter limits the child to this one test.
    child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                          QCoreApplication::applicationFilePath(), QString("--gtest_filter=") + testName});
    const bool finished = child.waitForFinished(120000);
    const QByteArray out = child.readAll();
    EXPECT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // An exit code of 0 is not enough, as gtest also returns it when the filter matches no test or
    // the test is skipped. The output must therefore say that one test passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
    return Privilege::RanAsNobody;
}

TEST(FtpTreeWalkUnprivileged, AFolderThatCannotBeReadEndsTheUpload)
{
    // This string becomes the child's gtest filter and must match the suite and test name above
    // letter for letter. After a rename of only one of them the child would find no test, and the
    // check for a passed one would fail.
    switch (runAsNobodyWhenRoot("FtpTreeWalkUnprivileged.AFolderThatCannotBeReadEndsTheUpload")) {
    case Privilege::RanAsNobody:
        return;
    case Privilege::CannotDrop:
        GTEST_SKIP() << "running as root, and setpriv is missing to run this test as nobody";
    case Privilege::RunHere:
        break;
    }
    // The whole local tree is read before the first command goes out. That is why the locked
    // folder two levels down stops the upload although top/a.txt could have been sent before it
    // was reached.
    struct Case {
        const char* name;
        const char* locked;  // below the local folder
        bool open;
    } const cases[] = {{"a folder inside, open session", "top/inner/locked", true},
                       {"the folder itself, new session", "top", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        putFile(t.local + "/top/a.txt", "A");
        putFile(t.local + "/top/inner/locked/secret.txt", "S");
        const QString locked = t.local + "/" + c.locked;
        // An empty set of permissions takes away even the owner's right to list the folder.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
        t.session.SetLocalDirectoryPathName(t.local + "/top");
        const int before = t.startUpload(c.open);
        ASSERT_GE(before, 0);
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastError(), "Cannot read this folder: " + locked);
        EXPECT_TRUE(t.server.silentFor(200)) << "nothing is sent, no logon either";
        // The owner's rights are given back so that the folder and secret.txt inside it can be
        // removed when the case is over.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

} // namespace
