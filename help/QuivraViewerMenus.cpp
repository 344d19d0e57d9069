// The help window's history menu.
#include "help/QuivraViewer.h"

#include "help/QuivraHistory.h"

#include <QCursor>
#include <QMenu>

// With nowhere to go back or forward to, no menu opens. The menu is rebuilt on each call, so it
// shows the history as it stands now.
void QuivraViewer::ShowQHistoryMenu()
{
    if (!history_.canGoBack() && !history_.canGoNext())
        return;
    buildHistoryMenu();
    if (QHistoryMenu->isEmpty())
        return;
    QHistoryMenu->popup(QCursor::pos());
}

void QuivraViewer::buildHistoryMenu()
{
    // popup() returns while the menu is still open, so the menu stays in this member until the
    // next build deletes it.
    delete QHistoryMenu;
    QHistoryMenu = new QMenu(this);
    QHistoryMenu->setObjectName(QStringLiteral("QHistoryMenu"));
    const int last = std::min(int(history_.count()), MaxHistoryEntries - 1);
    for (int i = 0; i <= last; ++i) {
        const QString file = history_.fileAt(i);
        // An entry without a file is skipped, but i still counts it, so the check mark stays on
        // the right entry.
        if (!file.isEmpty())
            AddQHistoryMenu(history_.titleAt(i), file, i);
    }
}

void QuivraViewer::AddQHistoryMenu(const QString& title, const QString& file, int index)
{
    auto* entry = new QuivraHistory(title, QFileInfo(file), QHistoryMenu);
    entry->setText(title);
    entry->setCheckable(true);
    entry->setChecked(index == history_.current());
    QHistoryMenu->addAction(entry);
}
