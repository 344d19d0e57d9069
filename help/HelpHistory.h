#pragma once

#include <QString>
#include <QStringList>

// The pages one help window has shown, newest first. Visits are inserted at the current
// position, so the pages in front of it stay reachable with Next; nothing is ever removed.
class HelpHistory {
public:
    // Number of entries (the index of the end marker of the window's history arrays).
    int count() const { return int(files_.size()); }
    int current() const { return num_; }
    QString fileAt(int i) const { return i >= 0 && i < count() ? files_[i] : QString(); }
    QString titleAt(int i) const { return i >= 0 && i < count() ? titles_[i] : QString(); }

    bool canGoBack() const { return back_; }
    bool canGoNext() const { return next_; }

    // Inserts an entry at the current position; the position then points at it.
    void insert(const QString& file, const QString& title);
    // A visit was recorded by a page load or a followed link: Back becomes possible.
    void markVisited() { back_ = true; }

    // One step back or forward when allowed; the file to reopen, "" when nothing moves.
    QString back();
    QString next();

private:
    void updateFlags();

    QStringList files_;
    QStringList titles_;
    int num_ = 0;
    bool back_ = false;
    bool next_ = false;
};
