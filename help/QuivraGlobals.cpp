/*
 * Reports help failures with a beep followed by a caution dialog, and supplies the help window's
 * hooks, of which the status hook returns its argument unchanged and the others do nothing.
 */
#include "help/QuivraGlobals.h"

#include "core/Desktop.h"

namespace QuivraGlobals {

void QVError(const QString& explanation)
{
    Desktop::get().beep();
    Desktop::get().cautionDialog(ErrorMessage, explanation);
}

void QVViewerError(qint64 errorNumber, const QString& message)
{
    Desktop::get().beep();
    Desktop::get().cautionDialog(ViewerErrorMessage,
                                 QStringLiteral("HTMLViewer.Error (") + QString::number(errorNumber) + QStringLiteral("): ") + message);
}

bool QVViewerStatus(bool available) { return available; }

void QVPrint() {}

void QVClosed() {}

} // namespace QuivraGlobals
