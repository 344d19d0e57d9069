#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// One line of a server's LIST answer, as the parser understood it. A record
// with neither IsDir nor IsFile set holds no usable entry.
class FTPParsedDirListLineClass {
public:
    QString Name;         // for a link: the whole tail, "name -> target"
    bool IsDir = false;   // also set for a link
    bool IsFile = false;  // also set for a link
    qint64 Size = 0;
    QString ModTime;      // Unix form: clock time or year; DOS form: third field
    QString ModDate;      // Unix form: "Mon d"; DOS form: first field
    QString Permissions;  // Unix form only: up to nine characters after the type
};

namespace FTPListing {

// Reads one listing line (without its line end): the Unix long form when an
// English month word stands in fields 1 to 25, else the DOS form ("<DIR>" or a
// size as the fourth field). Fields are the runs between blanks; the name is
// taken from the raw line from its column to the end, so blank runs inside a
// name survive. Lines of fewer than five fields, and Unix lines with fewer than
// two non-empty fields after the month, give a record with no flag set.
FTPParsedDirListLineClass ParseDirListLine(QStringView line);

// The text with every run of two or more copies of a character of `set`
// reduced to one copy; other characters are left alone.
QString Squeeze(const QString& text, const QString& set);

namespace Detail {

// What ParseDirListLine finds, as pieces of the line it was given; lets the
// listing walk take the name without building the other texts.
struct LineView {
    bool IsDir = false;
    bool IsFile = false;
    qint64 Size = 0;
    QStringView Name;
    QStringView ModTime;
    QStringView ModDateMonth;  // Unix form: month field; DOS form: the whole date
    QStringView ModDateDay;    // Unix form only
    QStringView Permissions;
    bool UnixForm = false;
};

// Returns false when the line holds nothing (the view is then fresh).
bool ParseLineView(QStringView line, LineView& out);

} // namespace Detail

} // namespace FTPListing
