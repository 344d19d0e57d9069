#pragma once

#include <QString>

// What the firmware download needs of the main window.
class CurlDownloadHost {
public:
    virtual ~CurlDownloadHost() = default;

    // Enables or disables CopyNewFilesButton; a disabled button is repainted at once.
    virtual void setCopyButtonEnabled(bool enabled) = 0;
    // Rescans the firmware folder (which updates hmcuRevision()).
    virtual void Checklocalfiles() = 0;
    // Reads the device revision again; the download does not use the result.
    virtual void CheckZarnoRevisions() = 0;
    // Revision text of the newest local firmware image, "" when there is none.
    virtual QString hmcuRevision() const = 0;
    // Set for the whole of a download, the final rescan and device check included.
    // While it is set, no firmware load, device check or folder change may start
    // from events that run inside the download's log lines.
    virtual void setDownloadBusy(bool busy) = 0;
};
