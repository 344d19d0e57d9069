#pragma once

#include <QString>

// Program-wide state shared by the main window, the device link and the downloads.
namespace Globals {

inline QString m_FolderPath;        // firmware folder, always ends with "/"
inline QString m_FirmwareStatus;    // "Unknown" or "Main"
inline QString m_strMcuRevision;    // device firmware revision "NN.NN" or "N/A"
inline QString m_Data;              // curl output being collected
inline qint64 m_TabPanel = 0;
inline QString mTIMESTAMP;          // "hh:mm:ss "
inline QString FTPFile;
inline bool FTPDone = false;
inline bool FTPError = false;
inline bool mRETR = false;
inline QString m_StatusMsg;
inline bool m_TraceMode = false;
inline QString fileToDisplay;
inline QString appHelpFolder;       // the "Help" folder beside the program
inline bool m_Verbose = false;
inline bool m_ProgressWinOpen = false;

// Receives the lines of the activity log. The main window installs itself;
// tests install a recorder.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void statusText(const QString& message, bool verboseOnly) = 0;
};

void setStatusSink(StatusSink* sink);
StatusSink* statusSink();

// The one call that writes the activity log.
void SetStatusText(const QString& message, bool verboseOnly);

// Sets mTIMESTAMP to the current time, "HH:mm:ss ".
void UpdateTimeStamp();

// The program's revision as shown to the user, "1.19.9.6".
QString ShortVersion();

} // namespace Globals

namespace RevisionedFilename {
inline QString m_mstrPath;          // newest firmware file name, "-" when none
}
