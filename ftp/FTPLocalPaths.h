#pragma once

#include <QString>

// Local path routines of the FTP client.
namespace FTPLocalPaths {

// The path up to and including its last delimiter (compared without regard to
// case); "" when the path holds none or the delimiter is empty.
QString GetDirFromPath(const QString& path, const QString& delimiter);

} // namespace FTPLocalPaths
