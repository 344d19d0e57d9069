#pragma once

#include "ftp/FTPDirList.h"

#include <QString>
#include <QStringView>

// Files a directory listing received on the data connection under the entry of
// the listed directory, and adds one entry per subdirectory to the list.
namespace FTPListing {

// A subdirectory deeper than this many folders (the root of the walk counting
// 1) ends the operation with TooDeepMessage.
constexpr int MaxTreeDepth = 64;
inline constexpr QStringView TooDeepMessage = u"Error: Directory tree too deep.";

enum class ListingOutcome {
    Parsed,   // the listing was filed
    Dropped,  // no entry at the index, or no working directory: nothing changed
    TooDeep,  // a subdirectory would pass MaxTreeDepth: parsing stopped there
};

// Splits `listing` at CR LF, CR or LF and reads every line with
// ParseDirListLine. Into the entry at `currentIndex`: files by bare name, links
// (a record that is both directory and file) by the name before " -> ", and
// subdirectories by their full path, FTPLocalPaths::JoinPath(
// `currentWorkingDirectory`, name), each also appended to `dirList` as a new
// entry one level deeper with the listed directory's name as parent; a
// subdirectory the listing names again is filed once, under its first entry.
// Only plain single-component names are taken (FTPLocalPaths::IsPlainName): others
// ("", "..", names with "/", "\\" or control characters, names in bytes the
// server's encoding cannot read) are passed over with a trace line (the first
// ten by name, then one count) and added to `*passedOver` when it is given; the
// "." and ".." directories of every listing are skipped silently.
ListingOutcome ParseDirectoryList(QStringView listing, FTPDirList& dirList, qint64 currentIndex,
                                  const QString& currentWorkingDirectory, qint64* passedOver = nullptr);

} // namespace FTPListing
