/*
 * Lets a log widget swallow the Tab keys and, for the Ctrl forms, walks the window's focus chain
 * to the next visible, enabled control that accepts Tab.
 */
#include "windows/LogKeys.h"

#include <QKeyEvent>
#include <QWidget>

namespace LogKeys {

namespace {

void moveFocusOn(QWidget* from, bool forward)
{
    QWidget* const window = from->window();
    // The chain is a ring, so arriving back at from ends the search with the focus unmoved.
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

} // namespace

bool HandleTabKey(QWidget* log, const QKeyEvent* key)
{
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    if (key->modifiers() & Qt::AltModifier)
        return false;
    if (key->modifiers() & Qt::ControlModifier) {
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift.
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        moveFocusOn(log, !back);
    }
    return true;
}

} // namespace LogKeys
