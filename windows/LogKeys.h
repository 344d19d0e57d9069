#pragma once

class QKeyEvent;
class QWidget;

namespace LogKeys {

// An activity log keeps Tab and Shift+Tab: they move no focus and, the log being
// read-only, type nothing. Ctrl+Tab and Ctrl+Shift+Tab move the focus on from the log,
// so the keyboard alone still reaches every other control. True when the key was taken.
bool HandleTabKey(QWidget* log, const QKeyEvent* key);

} // namespace LogKeys
