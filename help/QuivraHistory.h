#pragma once

#include <QAction>
#include <QFileInfo>
#include <QString>

// An entry of the help window's history menu: a page the window has shown, reopened in that
// window when the entry is chosen.
class QuivraHistory : public QAction {
    Q_OBJECT
public:
    // The entry belongs to parent, the history menu of a help window.
    QuivraHistory(const QString& title, const QFileInfo& file, QObject* parent);

    // The entry was chosen: its page opens again, unless the file has gone or the window
    // has closed. The choice is always taken.
    bool Event_Action();

    QString mPageTitle;
    QFileInfo mPageFile;
};
