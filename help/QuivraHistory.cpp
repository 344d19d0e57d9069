#include "help/QuivraHistory.h"

#include "help/QuivraViewer.h"

QuivraHistory::QuivraHistory(const QString& title, const QFileInfo& file, QObject* parent)
    : QAction(parent),
      mPageTitle(title),
      mPageFile(file)
{
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

bool QuivraHistory::Event_Action()
{
    // The window whose menu holds the entry: the one help window, in front while its menu is chosen from.
    QuivraViewer* window = nullptr;
    for (QObject* up = parent(); up && !window; up = up->parent())
        window = qobject_cast<QuivraViewer*>(up);
    if (window && !window->isClosed() && !mPageFile.filePath().isEmpty() && QFileInfo(mPageFile.filePath()).isFile())
        window->LoadHistoryTopic(mPageTitle, mPageFile);
    return true;
}
