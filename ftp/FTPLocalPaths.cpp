#include "ftp/FTPLocalPaths.h"

namespace FTPLocalPaths {

QString GetDirFromPath(const QString& path, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return QString();
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (QStringView(path).mid(i, 1).compare(QStringView(delimiter).left(1), Qt::CaseInsensitive) == 0)
            return path.left(i + 1);
    }
    return QString();
}

} // namespace FTPLocalPaths
