#pragma once

// Trees on disk and a logged-on session whose tree operations run against a
// server played by the test.

#include "support/ScriptedLogon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every item below `root`: relative path -> content ("<dir>" for a folder,
// "<link>" for a link). Links are not entered.
inline QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            tree[rel] = "<link>";
        } else if (info.isDir()) {
            tree[rel] = "<dir>";
        } else {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            tree[rel] = f.readAll();
        }
    }
    return tree;
}

inline void putFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

inline QString putFileReturning(const QString& path, const QByteArray& content)
{
    putFile(path, content);
    return path;
}

// A logged-on session against the scripted server, with a local folder
// inside a sandbox whose other contents must stay untouched.
struct HostileTree : ScriptedLogon {
    QTemporaryDir sandbox;
    QString local;
    HostileTree()
    {
        putFile(sandbox.filePath("keep.txt"), "keep");
        local = sandbox.filePath("local");
        QDir().mkpath(local);
        session.SetLocalDirectoryPathName(local);
        session.SetTimeoutSeconds(2);
    }
    // PASV, then the command that follows it.
    QByteArray passive()
    {
        if (server.next() != "PASV")
            return "<no PASV>";
        server.say("227 Entering Passive Mode (" + server.listenPassive() + ").");
        if (!server.acceptData())
            return "<no data connection>";
        return server.next();
    }
    // Answers CWD dir (none comes with enter false), PWD and LIST with the listing.
    bool listDirectory(const QByteArray& dir, const QByteArray& listing, const QByteArray& pwd = {}, bool enter = true)
    {
        const QByteArray first = passive();
        if (enter) {
            if (first != "CWD " + dir)
                return false;
            server.say("250 OK.");
        }
        if ((enter ? server.next() : first) != "PWD")
            return false;
        server.say("257 \"" + (pwd.isEmpty() ? dir : pwd) + "\" is the current directory.");
        if (server.next() != "LIST -a")
            return false;
        server.say("150 Here comes the listing.");
        server.sendData(listing);
        server.closeData();
        server.say("226 Done.");
        return true;
    }
    bool sendFile(const QByteArray& path, const QByteArray& content)
    {
        if (passive() != "RETR " + path)
            return false;
        server.say("150 Sending.");
        server.sendData(content);
        server.closeData();
        server.say("226 Done.");
        return true;
    }
    // Logs on and starts a tree download of `dir` on this session. The
    // endings so far; -1 when the logon failed.
    int startDownload(const QString& dir)
    {
        if (!logOn())
            return -1;
        session.SetServerDirectoryPathName(dir);
        const int before = status()->endings();
        session.GetDir();
        return before;
    }
    // Starts a tree upload: on this session once logged on, or as a new
    // session up to the server's greeting. The endings so far.
    int startUpload(bool open)
    {
        if (open) {
            if (!logOn())
                return -1;
            const int before = status()->endings();
            session.PutDir();
            return before;
        }
        const int before = status()->endings();
        session.StartPutDir();
        if (!server.waitForClient())
            return -1;
        server.say("220 Scripted server ready.");
        return before;
    }
    QMap<QString, QByteArray> sandboxTree() const { return treeOf(sandbox.path()); }
};

// One Unix listing line of a file or folder of 5 bytes.
inline QByteArray listingLine(const char* mode, const char* name)
{
    return QByteArray(mode) + " 1 owner group 5 Jan 01 00:00 " + name + "\r\n";
}
