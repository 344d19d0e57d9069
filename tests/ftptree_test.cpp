// Whole-tree download against a real server (pyftpdlib) and against hostile
// servers played by the test: the local tree must match the server's, and
// nothing may be written outside the folder the caller named.

#include "ftp/FTPDirectoryListing.h"
#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/TestCertificates.h"
#include "support/ScriptedLogon.h"
#include "support/ScriptedTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// All tests of this suite run against one server and one folder on disk, made in SetUpTestSuite
// and held in static members. Each test brings its own sessions and local folders, sets a session
// up with prepare(), starts operations through run() and then looks at the trees on disk. Because
// the served folder outlives the single test, the tests that write keep to branches of their own,
// /del for deletes and /up for uploads, so that /pub/fw stays as the download tests expect it.
class FtpTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        serverRoot = new QTemporaryDir;
        const QString r = serverRoot->path();
        // The served tree: nested folders, an empty folder, a name with two
        // blanks, an empty file, a hidden file, and links to a folder and a file.
        putFile(r + "/pub/fw/top.bin", "top file");
        putFile(r + "/pub/fw/two  blanks.txt", "blanks");
        putFile(r + "/pub/fw/empty.bin", "");
        putFile(r + "/pub/fw/.hidden", "hidden");
        putFile(r + "/pub/fw/old/v1.bin", "version 1");
        putFile(r + "/pub/fw/old/deeper/v0.bin", "version 0");
        // An empty folder has no file whose path would bring it into being, so it is made by
        // itself. A walk that made local folders only when a file arrives in them would lose it.
        QDir().mkpath(r + "/pub/fw/empty");
        QDir().mkpath(r + "/up");  // uploads make their folders below it
        putFile(r + "/pub/outside.txt", "outside the tree");
        // This link points at a parent of the tree, so a walk that followed it would find
        // fw/uplink/fw/uplink and so on without end.
        QFile::link(r + "/pub", r + "/pub/fw/uplink");
        // The target lies beside fw and not in it, so its text in a download would show that the
        // link had been followed.
        QFile::link(r + "/pub/outside.txt", r + "/pub/fw/filelink");

        certificates = new TestCertificates;
        // A failed ASSERT returns from this function at once. server is then still nullptr, which
        // is what SetUp checks before a test body runs.
        ASSERT_TRUE(certificates->make()) << certificates->errorString().toStdString();

        FtpTestServer::Options o;
        o.root = r;
        o.certFile = certificates->certFile();  // explicit TLS is offered, not required
        o.keyFile = certificates->keyFile();
        o.writable = true;  // the delete tests remove trees of their own
        o.passivePorts = freePorts(50);
        server = new FtpTestServer(o);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server goes first, because deleting serverRoot also removes the served folder from
        // disk.
        delete server;
        delete serverRoot;
        delete certificates;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        // These flags are global and would otherwise carry what an earlier test left in them into
        // the next one.
        Globals::FTPDone = Globals::FTPError = false;
    }

    // A secure session trusts the test authority and protects every channel.
    void prepare(ConventionSession& s, bool secure = false)
    {
        // PassiveMode and the two directory names are left to the caller. Plain and secure
        // sessions use the same port, since the server offers TLS without requiring it.
        s.SetLoginInfo("127.0.0.1", "anonymous", "a@b.example");
        s.CommandPort = server->port();
        useClientDataPorts(s);
        s.FTPS = secure;
        ca.trust(secure);
    }
    static void expectProtected(ConventionSession& s, bool secure)
    {
        // The comparison works both ways: a secure session must have recorded PROT P, and a plain
        // one must not have.
        EXPECT_EQ(s.status()->responses.contains("PROT P"), secure);
    }
    QString run(ConventionSession& s, const std::function<void()>& start, int timeoutMs = 30000)
    {
        // The result is the closing message, whether success or error, so one string comparison in
        // a test checks both that the operation ended and how it ended.
        return outcomeOf(s, start, timeoutMs);
    }
    // What a download of /pub/fw must give: the real files and folders, no links.
    static QMap<QString, QByteArray> expectedFw()
    {
        // The expectation is read from the served folder at each call, so a file added in
        // SetUpTestSuite is covered without a change here. Keys are paths relative to fw; values
        // are file contents, or "<dir>" for a folder.
        QMap<QString, QByteArray> tree = treeOf(serverRoot->path() + "/pub/fw");
        tree.remove("uplink");
        tree.remove("filelink");
        QMap<QString, QByteArray> prefixed;
        // A download puts the tree into a folder named after the last part of the server path, so
        // each key moves down one level: "old/v1.bin" becomes "fw/old/v1.bin", still with the
        // value "version 1". The folder itself gets its own entry, because the keys read above
        // start below it.
        prefixed["fw"] = "<dir>";
        for (auto it = tree.cbegin(); it != tree.cend(); ++it)
            prefixed["fw/" + it.key()] = it.value();
        return prefixed;
    }

    // gtest builds a new fixture object for each test, so whatever the whole suite shares has to
    // be static.
    static QTemporaryDir* serverRoot;
    static FtpTestServer* server;
    static TestCertificates* certificates;
    // The initializer dereferences certificates while the fixture is being built, which is before
    // SetUp runs. That works because SetUpTestSuite assigns the pointer ahead of its first ASSERT,
    // the earliest point at which it can return.
    TestCaTrust ca{*certificates};
    PumpingLog log;
};

QTemporaryDir* FtpTree::serverRoot = nullptr;
FtpTestServer* FtpTree::server = nullptr;
TestCertificates* FtpTree::certificates = nullptr;

// StartGetDir does the whole job on a session that is not yet connected: log on, walk, log off.
// The four cases cross passive and active data connections with plain and TLS sessions, and each
// must give the same local tree.
TEST_F(FtpTree, DownloadOnANewSessionCopiesTheTreeAndSkipsLinks)
{
    struct Case {
        const char* name;
        bool passive;
        bool secure;
    };
    const Case cases[] = {
        {"passive", true, false}, {"active", false, false}, {"passive-tls", true, true}, {"active-tls", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        ConventionSession s;
        prepare(s, c.secure);
        s.PassiveMode = c.passive;
        s.SetServerDirectoryPathName("/pub/fw");
        s.SetLocalDirectoryPathName(local.path());
        // The log belongs to the fixture and lives through all four cases. Without clearing it,
        // the link messages of an earlier case would satisfy the checks below for a later one.
        log.lines.clear();
        EXPECT_EQ(run(s, [&] { s.StartGetDir(); }), "Directory Transfer Complete.")
            << s.status()->responses.join('\n').toStdString();
        expectProtected(s, c.secure);
        // Equal maps mean that nothing is missing and nothing is extra, so a followed link would
        // fail here as surely as a lost file.
        EXPECT_EQ(treeOf(local.path()), expectedFw());
        EXPECT_FALSE(s.HasCommandSocket());  // a full session logs off
        // Leaving a link out is not silent: each one is logged under its full server path, which
        // tells a skipped link from one that was never listed.
        EXPECT_TRUE(log.lines.contains("Symbolic link not followed: /pub/fw/uplink")) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines.contains("Symbolic link not followed: /pub/fw/filelink"));
        EXPECT_TRUE(s.DirList.empty());
    }
}

// GetDir works on a session that is already logged on and leaves it connected. The two rounds
// depend on their order: "fw" in the second resolves to /pub/fw only because the first has left
// the session standing in /pub.
TEST_F(FtpTree, DownloadOnAnOpenSessionStaysLoggedOnAndCanRunAgain)
{
    ConventionSession s;
    prepare(s);
    ASSERT_EQ(run(s, [&] { s.Logon(); }), "Connected to Brontel server.");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir local;
        // A relative name and a trailing "/" are taken in the server's own form.
        // (the first walk ends in /pub, the parent of its root).
        s.SetServerDirectoryPathName(round == 0 ? "/pub/fw/" : "fw");
        // This has to be set anew in each round, because a successful download leaves the
        // session's local path at the folder it made, as the last check in the loop shows.
        s.SetLocalDirectoryPathName(local.path());
        EXPECT_EQ(run(s, [&] { s.GetDir(); }), "Directory Transfer Complete.");
        EXPECT_EQ(treeOf(local.path()), expectedFw());
        EXPECT_TRUE(s.HasCommandSocket());
        EXPECT_EQ(s.GetLocalDirectoryPathName(), local.path() + "/fw/");
    }
    // The number of endings so far is read before the command is given, so that the wait below is
    // for a new ending and not satisfied by one of the earlier operations.
    const int before = s.status()->endings();
    s.Logoff();
    EXPECT_TRUE(waitForEnding(s.status(), before));
}

// Three ways to fail: the server does not know the directory, the caller's local folder does not
// exist, or a file blocks the name the new folder needs. Each must end with its own message, leave
// the local side as it was and log the session off.
TEST_F(FtpTree, DownloadFailuresEndTheOperation)
{
    struct Case {
        const char* serverDir;
        bool localMissing;
        bool localFile;      // a file stands where the root's folder would go
        const char* messageStart;
    };
    const Case cases[] = {
        {"/pub/none", false, false, "Error: 550 "},
        {"/pub/fw", true, false, "Error creating local folder: "},
        {"/pub/fw", false, true, "Error creating local folder: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverDir);
        QTemporaryDir local;
        if (c.localFile)
            putFile(local.filePath("fw"), "a file");
        ConventionSession s;
        prepare(s);
        s.SetServerDirectoryPathName(c.serverDir);
        s.SetLocalDirectoryPathName(c.localMissing ? local.filePath("missing") : local.path());
        // Taken after the blocking file is in place, so the comparison below also proves that this
        // file kept its content. In the other two cases it proves that no folder was made, neither
        // for /pub/none nor for the missing parent.
        const QMap<QString, QByteArray> before = treeOf(local.path());
        const QString outcome = run(s, [&] { s.StartGetDir(); });
        // Only the start is compared, since the rest is the server's own wording or a local path.
        EXPECT_TRUE(outcome.startsWith(c.messageStart)) << outcome.toStdString();
        EXPECT_EQ(treeOf(local.path()), before);
        EXPECT_FALSE(s.HasCommandSocket());
    }
}

// A tree to delete below /del: the same kinds of items as the download's, with
// links that point outside it.
QString makeDeleteTree(const QString& serverRoot, const QString& name)
{
    const QString d = serverRoot + "/del/" + name;
    putFile(d + "/top.bin", "top");
    putFile(d + "/two  blanks.txt", "blanks");
    putFile(d + "/empty.bin", "");
    putFile(d + "/.hidden", "hidden");
    putFile(d + "/old/v1.bin", "v1");
    putFile(d + "/old/deeper/v0.bin", "v0");
    QDir().mkpath(d + "/empty");
    // The kept folder lies beside the case trees and is the target of both links. A delete that
    // followed dirlink would empty it.
    putFile(serverRoot + "/del/keep/kept.txt", "kept");
    QFile::link(serverRoot + "/del/keep", d + "/dirlink");
    // One link sits at the top and one a level down, so both the root and a subfolder are checked
    // for links.
    QFile::link(serverRoot + "/del/keep/kept.txt", d + "/old/filelink");
    return d;
}

// The six cases mix full sessions, which log on and off by themselves, with open ones that stay
// connected. Each case builds a tree under its own name, so one that fails to delete leaves
// nothing in the way of the next.
TEST_F(FtpTree, DeleteRemovesTheTreeAndOnlyTheTree)
{
    struct Case {
        const char* name;
        bool open;
        bool passive;
        bool secure;
    };
    const Case cases[] = {{"full-passive", false, true, false},
                          {"full-active", false, false, false},
                          {"open-passive", true, true, false},
                          {"open-active", true, false, false},
                          {"full-passive-tls", false, true, true},
                          {"open-active-tls", true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = makeDeleteTree(serverRoot->path(), c.name);
        // This must come after makeDeleteTree, which is what creates the kept folder in the first
        // case.
        const QMap<QString, QByteArray> kept = treeOf(serverRoot->path() + "/del/keep");
        ConventionSession s;
        prepare(s, c.secure);
        s.PassiveMode = c.passive;
        s.SetServerDirectoryPathName(QString("/del/") + c.name);
        if (c.open) {
            // An open session deletes the directory it stands in.
            ASSERT_EQ(run(s, [&] { s.Logon(); }), "Connected to Brontel server.");
            ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
            EXPECT_EQ(run(s, [&] { s.DeleteDir(); }), "The directory has been deleted.")
                << s.status()->responses.join('\n').toStdString();
            EXPECT_TRUE(s.HasCommandSocket());
            // A session cannot go on standing in a directory that is gone, so the walk steps up
            // before it removes the root. The reply shows the parent, /del, as the place it ends
            // in.
            ASSERT_EQ(run(s, [&] { s.GetWorkingDir(); }), "The working directory has been transferred.");
            EXPECT_TRUE(s.GetReplyText().startsWith("257 \"/del\"")) << s.GetReplyText().toStdString();
        } else {
            EXPECT_EQ(run(s, [&] { s.StartDeleteDir(); }), "The directory has been deleted.")
                << s.status()->responses.join('\n').toStdString();
            EXPECT_FALSE(s.HasCommandSocket());
        }
        expectProtected(s, c.secure);
        EXPECT_FALSE(QFileInfo::exists(dir));
        // What the links pointed at is untouched.
        EXPECT_EQ(treeOf(serverRoot->path() + "/del/keep"), kept);
        EXPECT_TRUE(s.DirList.empty());
    }
}

// The upload sends the contents of the local folder into the server directory without adding a
// level for the local folder's own name: top.bin arrives as /up/full-passive/top.bin. Each case
// has its own target, since the server's disk is shared by all of them.
TEST_F(FtpTree, UploadStoresTheLocalTreeAndLeavesLinksOut)
{
    struct Case {
        const char* name;
        bool open;
        bool passive;
        bool secure;
    };
    const Case cases[] = {{"full-passive", false, true, false},  {"full-active", false, false, false},
                          {"open-passive", true, true, false},   {"open-active", true, false, false},
                          {"full-active-tls", false, false, true}, {"open-passive-tls", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        const QString l = local.path();
        putFile(l + "/top.bin", "top");
        putFile(l + "/two  blanks.txt", "blanks");
        putFile(l + "/empty.bin", "");
        putFile(l + "/.hidden", "hidden");
        putFile(l + "/UP/v1.bin", "a folder named UP");
        putFile(l + "/old/deeper/v0.bin", "v0");
        putFile(l + "/*star", "a name with a star");
        // With UP, old and old/deeper this makes four folders below the local root. Adding the
        // root itself gives the five CDUP counted below; a followed dirlink would make it six.
        QDir().mkpath(l + "/empty");
        // A separate temporary folder, so secret.txt can reach the server only through one of the
        // links.
        QTemporaryDir outside;
        putFile(outside.path() + "/secret.txt", "outside");
        QFile::link(outside.path(), l + "/dirlink");
        QFile::link(outside.path() + "/secret.txt", l + "/filelink");

        const QString target = QString("/up/") + c.name;
        ConventionSession s;
        prepare(s, c.secure);
        s.PassiveMode = c.passive;
        s.SetServerDirectoryPathName(target);
        s.SetLocalDirectoryPathName(l);
        if (c.open) {
            // An open session uploads into the directory it stands in, and
            // ends one level above it.
            ASSERT_EQ(run(s, [&] { s.Logon(); }), "Connected to Brontel server.");
            // The open session must make and enter the target itself, because PutDir sends no
            // change of directory for the root and works where the session stands.
            ASSERT_EQ(run(s, [&] { s.MakeDir(); }), "Directory Created.");
            ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
            EXPECT_EQ(run(s, [&] { s.PutDir(); }), "Directory Transfer Complete.")
                << s.status()->responses.join('\n').toStdString();
            EXPECT_TRUE(s.HasCommandSocket());
            ASSERT_EQ(run(s, [&] { s.GetWorkingDir(); }), "The working directory has been transferred.");
            EXPECT_TRUE(s.GetReplyText().startsWith("257 \"/up\"")) << s.GetReplyText().toStdString();
        } else {
            // The server directory does not exist yet: it is made.
            EXPECT_EQ(run(s, [&] { s.StartPutDir(); }), "Directory Transfer Complete.")
                << s.status()->responses.join('\n').toStdString();
            EXPECT_FALSE(s.HasCommandSocket());
        }
        expectProtected(s, c.secure);
        // Every folder is left again, the uploaded folder itself too.
        EXPECT_EQ(s.status()->responses.count("CDUP"), 5);
        QMap<QString, QByteArray> expected = treeOf(l);
        expected.remove("dirlink");
        expected.remove("filelink");
        // The server may still be closing its copy of the last file when its 226 arrives.
        EXPECT_TRUE(waitUntil([&] { return treeOf(serverRoot->path() + target) == expected; }, 5000));
        // The comparison is made once more so that a mismatch prints both trees; the wait above
        // can only report that they never became equal.
        EXPECT_EQ(treeOf(serverRoot->path() + target), expected);
    }
}

TEST_F(FtpTree, UploadOfAPathThatIsNoFolderSendsNothing)
{
    // The local path is checked before the upload touches the server. StartPutDir makes a missing
    // server directory, so the absence of /up/none afterwards shows that it never got that far.
    QTemporaryDir local;
    const QString file = putFileReturning(local.filePath("plain.txt"), "a file");
    ConventionSession s;
    prepare(s);
    s.SetServerDirectoryPathName("/up/none");
    s.SetLocalDirectoryPathName(file);
    EXPECT_EQ(run(s, [&] { s.StartPutDir(); }), "Cannot find this path: " + file);
    EXPECT_FALSE(QFileInfo::exists(serverRoot->path() + "/up/none"));
}

// ---------------------------------------------------------------- hostile servers

TEST(FtpTreeHostile, NamesThatLeaveTheDirectoryAreSkipped)
{
    // The test itself plays the server here: next() yields the client's next command and say()
    // answers it, while listDirectory() and sendFile() bundle the longer exchanges for a listing
    // and a file. GetDir only starts the operation, so the script runs after it returns. An
    // unexpected command shows up as a mismatch at the following next().
    HostileTree t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("/pub");
    const int before = t.status()->endings();
    t.session.GetDir();
    // The one good name comes last, so it is fetched only if the walk passes over every bad entry
    // and carries on. The bad ones cover the two dot entries, names with a slash as file and as
    // folder, an absolute path and two links.
    const QByteArray listing = listingLine("drwxr-xr-x", ".") + listingLine("drwxr-xr-x", "..") + listingLine("-rw-r--r--", "../x")
                               + listingLine("-rw-r--r--", "/etc/passwd") + listingLine("-rw-r--r--", "a/b")
                               + listingLine("drwxr-xr-x", "../up") + listingLine("drwxr-xr-x", "a/b")
                               + listingLine("lrwxrwxrwx", "up -> ..") + listingLine("lrwxrwxrwx", "pw -> /etc/passwd")
                               + listingLine("-rw-r--r--", "ok.txt");
    ASSERT_TRUE(t.listDirectory("/pub", listing));
    EXPECT_EQ(t.server.next(), "TYPE I");
    t.server.say("200 Type set.");
    ASSERT_TRUE(t.sendFile("/pub/ok.txt", "fine!"));
    // No other file is fetched and no other directory entered.
    EXPECT_EQ(t.server.next(), "CDUP");
    t.server.say("250 OK.");
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->successes.last(), "Directory Transfer Complete.");
    // The compared tree starts one level above the local folder. A file written as "../x" from
    // local/pub would appear as local/x, and one two levels up would appear beside keep.txt.
    const QMap<QString, QByteArray> expected{
        {"keep.txt", "keep"}, {"local", "<dir>"}, {"local/pub", "<dir>"}, {"local/pub/ok.txt", "fine!"}};
    EXPECT_EQ(t.sandboxTree(), expected);
}

// The walk asks for the working directory after entering a subdirectory and again after leaving
// it, and goes on only if the answer is the expected path. The comparison respects case, so
// /pub/SUB does not pass for /pub/sub.
TEST(FtpTreeHostile, AWorkingDirectoryOtherThanTheOneEnteredEndsTheWalk)
{
    struct Case {
        const char* name;
        QByteArray subPwd;     // the answer to PWD after CWD /pub/sub
        QByteArray parentPwd;  // the answer to PWD after CDUP out of /pub/sub
    };
    const Case cases[] = {
        {"subdirectory", "/etc", {}},
        {"subdirectory in another case", "/pub/SUB", {}},
        {"parent", "/pub/sub", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree t;
        ASSERT_TRUE(t.logOn());
        t.session.SetServerDirectoryPathName("/pub");
        const int before = t.status()->endings();
        t.session.GetDir();
        ASSERT_TRUE(t.listDirectory("/pub", listingLine("drwxr-xr-x", "sub")));
        QByteArray answer = c.subPwd;
        // An empty parentPwd picks the cases that fail on the way in. Otherwise the subdirectory
        // is entered correctly and its file fetched, and the wrong answer comes on the way out,
        // where /pub is expected and "/" is given.
        if (c.parentPwd.isEmpty()) {
            ASSERT_EQ(t.passive(), "CWD /pub/sub");
            t.server.say("250 OK.");
            ASSERT_EQ(t.server.next(), "PWD");
            t.server.say("257 \"" + c.subPwd + "\" is the current directory.");
        } else {
            ASSERT_TRUE(t.listDirectory("/pub/sub", listingLine("-rw-r--r--", "passwd"), c.subPwd));
            EXPECT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_TRUE(t.sendFile("/pub/sub/passwd", "data"));
            EXPECT_EQ(t.server.next(), "CDUP");
            t.server.say("250 OK.");
            EXPECT_EQ(t.server.next(), "PWD");
            t.server.say("257 \"" + c.parentPwd + "\"");
            answer = c.parentPwd;
        }
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->errors.last(), "Error: Unexpected server directory: " + QString::fromLatin1(answer));
        EXPECT_TRUE(t.server.silentFor(300));
        EXPECT_TRUE(t.session.HasCommandSocket());  // an open session stays connected
        // Nothing was fetched from the wrong directory.
        const QMap<QString, QByteArray> tree = t.sandboxTree();
        // In the parent case this file was fetched rightly before the wrong answer came, so it may
        // be there. The two checks after this hold for every case.
        if (c.parentPwd.isEmpty()) {
            EXPECT_FALSE(tree.contains("local/pub/sub/passwd"));
        }
        EXPECT_FALSE(tree.contains("local/passwd"));
        EXPECT_FALSE(tree.contains("passwd"));
    }
}

// The server reports 226 on the control connection but never closes the data connection, so the
// client cannot know that the listing is complete and must give up by itself.
TEST(FtpTreeHostile, AListingThatNeverEndsEndsTheOperation)
{
    HostileTree t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("/pub");
    const int before = t.status()->endings();
    t.session.GetDir();
    ASSERT_EQ(t.passive(), "CWD /pub");
    t.server.say("250 OK.");
    ASSERT_EQ(t.server.next(), "PWD");
    t.server.say("257 \"/pub\"");
    ASSERT_EQ(t.server.next(), "LIST -a");
    t.server.say("150 Here comes the listing.");
    t.server.sendData(listingLine("-rw-r--r--", "a.txt") + listingLine("-rw-r--r--", "b.txt"));
    t.server.say("226 Done.");  // the data connection stays open
    t.server.answerNoops(true);
    // The ending comes from the client's own time limit and not from a reply, so this wait has to
    // be longer than that limit.
    ASSERT_TRUE(waitForEnding(t.status(), before, 10000));
    EXPECT_EQ(t.status()->errors.last(), "Error: The data connection did not close.");
    EXPECT_TRUE(t.server.silentFor(300));
    // The local folder was already made when the directory was entered, but neither a.txt nor
    // b.txt is there: names from an unfinished listing are not acted on.
    const QMap<QString, QByteArray> expected{{"keep.txt", "keep"}, {"local", "<dir>"}, {"local/pub", "<dir>"}};
    EXPECT_EQ(t.sandboxTree(), expected);
}

// The root counts as depth 1. With a bound of 3, for example, /d, /d/s and /d/s/s would be listed,
// and the folder named in the third listing would end the walk before any command is sent for it.
TEST(FtpTreeHostile, ATreeDeeperThanTheBoundEndsTheWalk)
{
    HostileTree t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("/d");
    const int before = t.status()->endings();
    t.session.GetDir();
    QByteArray dir = "/d";
    // Every directory holds one subdirectory: the listing of the deepest one
    // allowed names a folder past the bound.
    for (int depth = 1; depth <= FTPListing::MaxTreeDepth; ++depth) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(t.listDirectory(dir, listingLine("drwxr-xr-x", "s")));
        dir += "/s";
    }
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->errors.last(), FTPListing::TooDeepMessage.toString());
    EXPECT_TRUE(t.server.silentFor(200));
    // The local folders stop at the bound as well.
    QString deepest = t.local;
    int folders = 0;
    // Goes down the single chain of folders and counts them. The first step is the root's own
    // folder d, and every later one is s.
    while (QFileInfo(deepest + (folders == 0 ? "/d" : "/s")).isDir()) {
        deepest += folders == 0 ? "/d" : "/s";
        ++folders;
    }
    EXPECT_EQ(folders, FTPListing::MaxTreeDepth);
}

TEST(FtpTreeHostile, DeleteRemovesOnlyPlainNamesInsideItsTree)
{
    HostileTree t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("/pub/d");
    const int before = t.status()->endings();
    t.session.DeleteDir();
    // The link is listed ahead of ok.txt but must be deleted after it, so the order of the
    // commands follows the kind of entry and not the listing.
    const QByteArray listing = listingLine("drwxr-xr-x", ".") + listingLine("drwxr-xr-x", "..") + listingLine("-rw-r--r--", "../x")
                               + listingLine("-rw-r--r--", "/etc/passwd") + listingLine("-rw-r--r--", "a/b")
                               + listingLine("drwxr-xr-x", "../up") + listingLine("lrwxrwxrwx", "up -> ..")
                               + listingLine("-rw-r--r--", "ok.txt");
    // The last argument leaves CWD out of the expected exchange, because an open session deletes
    // the directory it stands in and asks only for its name.
    ASSERT_TRUE(t.listDirectory("/pub/d", listing, {}, false));
    // Files first, then the link itself; nothing else is named.
    EXPECT_EQ(t.server.next(), "DELE /pub/d/ok.txt");
    t.server.say("250 Deleted.");
    EXPECT_EQ(t.server.next(), "DELE /pub/d/up");
    t.server.say("250 Deleted.");
    // The walk leaves the directory before removing it, and names it by its full path, since the
    // session then stands one level higher.
    EXPECT_EQ(t.server.next(), "CDUP");
    t.server.say("250 OK.");
    EXPECT_EQ(t.server.next(), "RMD /pub/d");
    t.server.say("250 Removed.");
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->successes.last(), "The directory has been deleted.");
    EXPECT_TRUE(t.server.silentFor(200));
}

TEST(FtpTreeHostile, DeleteRefusesTheServerRootAndAnotherDirectory)
{
    struct Case {
        const char* serverDir;
        QByteArray pwd;        // empty: nothing may be sent at all
        const char* message;
    };
    // The empty name and "/" are refused before anything is sent. "//" is not caught there, but
    // the answer "/" to PWD ends it just the same.
    const Case cases[] = {
        {"", {}, "Error: Refusing to delete the directory \"\"."},
        {"/", {}, "Error: Refusing to delete the directory \"/\"."},
        {"/pub/d", "/", "Error: Unexpected server directory: /"},
        {"/pub/d", "/pub/D", "Error: Unexpected server directory: /pub/D"},
        // A trailing "/" aside, the answer must still be the directory, never the root.
        {"/pub/d/", "/pub", "Error: Unexpected server directory: /pub"},
        {"/pub/d/", "/", "Error: Unexpected server directory: /"},
        {"//", "/", "Error: Unexpected server directory: /"},
        {"/pub/d/", "/pub/d/x", "Error: Unexpected server directory: /pub/d/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverDir);
        HostileTree t;
        ASSERT_TRUE(t.logOn());
        t.session.SetServerDirectoryPathName(c.serverDir);
        const int before = t.status()->endings();
        t.session.DeleteDir();
        // Without a scripted answer the script goes straight to the ending, and any command the
        // client did send would break the silence checked below.
        if (!c.pwd.isEmpty()) {
            ASSERT_EQ(t.passive(), "PWD");  // an open session deletes where it stands
            t.server.say("257 \"" + c.pwd + "\"");
        }
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->errors.last(), c.message);
        EXPECT_TRUE(t.server.silentFor(200)) << "no LIST, DELE or RMD";
    }
}

// One trailing slash more or less between the name asked for and the server's answer does not
// count as a different directory. Asked for /pub/d and answered /pub/d/, the delete goes on and
// ends with RMD /pub/d/, while the file is still named /pub/d/f.txt without a doubled slash.
TEST(FtpTreeHostile, DeleteTakesItsDirectoryWhateverTheTrailingSlash)
{
    struct Case {
        const char* serverDir;
        QByteArray pwd;
        QByteArray root;  // the root as RMD names it: the server's form
    } const cases[] = {
        {"/pub/d/", "/pub/d", "/pub/d"},
        {"/pub/d", "/pub/d/", "/pub/d/"},
        {"/pub/d/", "/pub/d/", "/pub/d/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serverDir) + " answered " + c.pwd.toStdString());
        HostileTree t;
        ASSERT_TRUE(t.logOn());
        t.session.SetServerDirectoryPathName(c.serverDir);
        const int before = t.status()->endings();
        t.session.DeleteDir();
        ASSERT_TRUE(t.listDirectory(c.pwd, listingLine("-rw-r--r--", "f.txt"), {}, false));
        EXPECT_EQ(t.server.next(), "DELE /pub/d/f.txt");
        t.server.say("250 Deleted.");
        EXPECT_EQ(t.server.next(), "CDUP");
        t.server.say("250 OK.");
        EXPECT_EQ(t.server.next(), "RMD " + c.root);
        t.server.say("250 Removed.");
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastSuccess(), "The directory has been deleted.") << t.status()->lastError().toStdString();
        EXPECT_TRUE(t.server.silentFor(200));
    }
}

} // namespace
