#pragma once

#include <QString>

class QuivraEngine;

// The help system's shared state, error reports and hooks.
namespace QuivraGlobals {

// The one help engine, created by the application's open handler.
inline QuivraEngine* Quivra = nullptr;

// The last help window geometry, kept in memory only.
inline qint64 QHelpTop = 0;
inline qint64 QHelpLeft = 0;
inline qint64 QHelpWidth = 0;
inline qint64 QHelpHeight = 0;

inline const QString ErrorMessage = QStringLiteral("The Help System encounted a problem.");
inline const QString ViewerErrorMessage = QStringLiteral("The Help System's HTML Viewer encounted a problem.");

// Beep, then a modal caution dialog with the fixed message and the explanation.
void QVError(const QString& explanation);
// The same for a failure reported by the HTML view.
void QVViewerError(qint64 errorNumber, const QString& message);
bool QVViewerStatus(bool available);
// Hooks with nothing to do in this program.
void QVPrint();
void QVClosed();

} // namespace QuivraGlobals
