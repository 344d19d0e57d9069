// The listing-line parser: the table of line kinds a server may send, the
// guarded short lines, and hostile lines.

#include "ftp/FTPParsedDirListLineClass.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

namespace {

// 9223372036854775807, the value a size too large for 64 bits is cut down to.
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();

// One line and the record it should give. Rows with usable false stop after that member, because
// the loop then compares with an empty record and ignores the rest; the defaults stand for fields
// the parser leaves unset.
struct Row {
    const char* what;
    QString line;
    bool usable;  // false: the fresh record is expected
    QString name{};
    bool isDir = false;
    bool isFile = false;
    qint64 size = 0;
    QString modDate{};
    QString modTime{};
    QString permissions{};
};

// The character is passed on its own because a NUL inside a C string would end it there, and
// everything after it would be lost before the parser saw the line.
QString withChar(const char* before, char16_t c, const char* after)
{
    return QString::fromLatin1(before) + QChar(c) + QString::fromLatin1(after);
}

// Puts the month at the index given, counting from 0: the rights are field 0 and each number
// equals its own index. With 25 the field before the month is "24", which is why that row expects
// a size of 24.
QString manyFieldsThenMonth(int fieldsBefore)
{
    QStringList fields{"drwxr-xr-x"};
    for (int i = 1; i < fieldsBefore; ++i)
        fields << QString::number(i);
    fields << "Mar" << "7" << "14:05" << "n";
    return fields.join(u' ');
}

// No field is a month word, so such a line is read in the DOS form however long it is.
QString manyFieldsLine(int fields)
{
    QStringList list;
    for (int i = 0; i < fields; ++i)
        list << QStringLiteral("f%1").arg(i);
    return list.join(u' ');
}

} // namespace

// The rows fix how the form is chosen. A month word that is a whole field, from field 2 up to
// field 25 in these rows, makes the line a Unix one: day and time follow it and the rest is the
// name. Otherwise field 0 is the date, field 2 the time, field 3 the size or <DIR>, and the name
// starts at field 4, so a line with fewer than five fields is not usable.
TEST(ListingLineParser, ReadsEveryKindOfLine)
{
    // Field 3 is "f3", neither <DIR> nor a number, so the row expects a file of size 0 whose name
    // is everything from f4 on.
    const QString longTail = manyFieldsLine(40000);
    // Some rows hold results that look odd but are expected. An owner called "may" is taken for
    // the month, so "staff" becomes the day, "10" the time and the real date part of the name.
    // "02:05PM" written as one field shifts the DOS columns: <DIR> lands in the time and "My" in
    // the size, leaving "Pictures" as the name of a file.
    const Row rows[] = {
        // Unix long form.
        {"file", "-rw-r--r--   1 ftp      ftp          4096 Mar  7 14:05 readme.txt", true, "readme.txt", false, true,
         4096, "Mar 7", "14:05", "rw-r--r--"},
        {"folder with a year and a blank in its name", "drwxr-xr-x   2 ftp      ftp          4096 Nov 23  2019 old stuff",
         true, "old stuff", true, false, 4096, "Nov 23", "2019", "rwxr-xr-x"},
        {"link", "lrwxrwxrwx   1 ftp      ftp            11 Jan  2 09:30 latest -> release-2.1", true,
         "latest -> release-2.1", true, true, 11, "Jan 2", "09:30", "rwxrwxrwx"},
        {"no group column", "-rw-r--r-- 1 owner 120 Dec 31 23:59 a.hex", true, "a.hex", false, true, 120, "Dec 31",
         "23:59", "rw-r--r--"},
        {"upper case", "DRWXR-XR-X 3 a b 0 JAN 5 08:00 Up", true, "Up", true, false, 0, "JAN 5", "08:00",
         "RWXR-XR-X"},
        {"owner spelled like a month", "-rw-r--r-- 1 may staff 10 Jun 1 2020 x.txt", true, "Jun 1 2020 x.txt", false,
         true, 0, "may staff", "10", "rw-r--r--"},
        {"bracketed rights", "d [RWCEAFMS] owner      512 Jan 16 18:53 login", true, "login", true, false, 512,
         "Jan 16", "18:53", ""},
        {"no name", "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05", true, "", true, false, 4096, "Mar 7", "14:05",
         "rwxr-xr-x"},
        {"leading blank", " -rw-r--r-- 1 ftp ftp 5 Jan 2 10:00 b", true, "b", false, false, 5, "Jan 2", "10:00", ""},
        {"trailing blank", "-rw-r--r-- 1 ftp ftp 5 Jan 2 10:00 b ", true, "b ", false, true, 5, "Jan 2", "10:00",
         "rw-r--r--"},
        {"total", "total 24", false},
        // DOS form.
        {"DOS four fields, folder", "03-07-21  02:05PM       <DIR>          images", false},
        {"DOS four fields, file", "03-07-21  02:05PM                 5120 setup.exe", false},
        {"DOS folder", "03-07-21  02:05 PM  <DIR>  images", true, "images", true, false, 0, "03-07-21", "PM", ""},
        {"DOS file", "03-07-21  02:05 PM  5120  setup.exe", true, "setup.exe", false, true, 5120, "03-07-21", "PM", ""},
        {"DOS folder with a blank in its name", "03-07-21  02:05PM  <DIR>  My Pictures", true, "Pictures", false, true,
         0, "03-07-21", "<DIR>", ""},
        {"DOS nothing after the marker", "03-07-21 02:05 PM <DIR> ", true, "03-07-21 02:05 PM <DIR> ", true, false, 0,
         "03-07-21", "PM", ""},
        {"month word in field 0", "Jan 2 10:00 x y", true, "y", false, true, 0, "Jan", "10:00", ""},

        // A name is taken from the raw line: blank runs inside and after it stay.
        {"two blanks in a name", "-rw-r--r--   1 ftp ftp   7 Mar  7 14:05 two  blanks.txt", true, "two  blanks.txt",
         false, true, 7, "Mar 7", "14:05", "rw-r--r--"},
        {"blanks around a name", "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05    lead   trail   ", true, "lead   trail   ",
         true, false, 4096, "Mar 7", "14:05", "rwxr-xr-x"},
        {"DOS name with blank runs", "03-07-21  02:05 PM  5120  my   setup.exe", true, "my   setup.exe", false, true,
         5120, "03-07-21", "PM", ""},
        {"tab inside a name", "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 a\tb", true, "a\tb", false, true, 5, "Mar 7", "14:05",
         "rw-r--r--"},

        // Short and hostile lines: nothing is read past the last field.
        {"empty", "", false},
        {"blanks only", "        ", false},
        {"month is the last field", "-rw-r--r-- 1 ftp ftp 5 Jan", false},
        {"month is the second-to-last field", "-rw-r--r-- 1 ftp ftp 5 Jan 2", false},
        {"blank right after the day", "-rw-r--r-- 1 ftp ftp 5 Jan 2 ", false},
        {"DOS name that is a month word", "03-07-21 02:05 PM <DIR> May", false},
        {"size past 64 bits", "-rw-r--r-- 1 ftp ftp 99999999999999999999999 Mar 7 14:05 big", true, "big", false, true,
         Max64, "Mar 7", "14:05", "rw-r--r--"},
        {"largest size", "-rw-r--r-- 1 ftp ftp 9223372036854775807 Mar 7 14:05 big", true, "big", false, true, Max64,
         "Mar 7", "14:05", "rw-r--r--"},
        {"DOS size past 64 bits", "03-07-21 02:05 PM 123456789012345678901234 huge.bin", true, "huge.bin", false, true,
         Max64, "03-07-21", "PM", ""},
        {"DOS fractional size", "03-07-21 02:05 PM 12.7kB f", true, "f", false, true, 12, "03-07-21", "PM", ""},
        {"size that is no number", "-rw-r--r-- 1 ftp ftp -5 Mar 7 14:05 n", true, "n", false, true, 0, "Mar 7", "14:05",
         "rw-r--r--"},
        {"month words only as whole fields", "-rw-r--r-- 1 Janet Mar, 5 Oct 7 14:05 n", true, "n", false, true, 5,
         "Oct 7", "14:05", "rw-r--r--"},
        {"long first field", "-rw-r--r--+ 1 ftp ftp 5 Mar 7 14:05 acl", true, "acl", false, true, 5, "Mar 7", "14:05",
         "rw-r--r--"},
        {"path in the name", "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 ../x", true, "../x", true, false, 4096, "Mar 7",
         "14:05", "rwxr-xr-x"},
        {"NUL in the name", withChar("-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 x", u'\0', "y"), true, withChar("x", u'\0', "y"),
         false, true, 5, "Mar 7", "14:05", "rw-r--r--"},
        {"month in field 25", manyFieldsThenMonth(25), true, "n", true, false, 24, "Mar 7", "14:05", "rwxr-xr-x"},
        {"month in field 26 is the DOS form", manyFieldsThenMonth(26), true,
         manyFieldsThenMonth(26).section(u' ', 4), false, true, 3, "drwxr-xr-x", "2", ""},
        {"forty thousand fields", longTail, true, longTail.section(u' ', 4), false, true, 0, "f0", "f2", ""},
    };

    for (const Row& r : rows) {
        // Adds the row's label to a failure, since all rows share the same checks.
        SCOPED_TRACE(r.what);
        const FTPParsedDirListLineClass got = FTPListing::ParseDirListLine(r.line);
        if (!r.usable) {
            // An unusable line is reported only through an empty record, so every field is
            // checked: a half-filled one would look like a real entry.
            EXPECT_EQ(got.Name, QString());
            EXPECT_FALSE(got.IsDir);
            EXPECT_FALSE(got.IsFile);
            EXPECT_EQ(got.Size, 0);
            EXPECT_EQ(got.ModDate, QString());
            EXPECT_EQ(got.ModTime, QString());
            EXPECT_EQ(got.Permissions, QString());
            continue;
        }
        // Blanks between the time and the name are dropped, but those inside or after the name are
        // kept. A DOS line with nothing after its marker gives the whole line as the name.
        EXPECT_EQ(got.Name, r.name);
        // A link sets both flags, as it may lead to either kind. A leading blank makes field 0
        // empty, and then neither is set.
        EXPECT_EQ(got.IsDir, r.isDir);
        EXPECT_EQ(got.IsFile, r.isFile);
        // Leading digits count, so "12.7kB" gives 12, while "-5" gives 0. In a Unix line the size
        // is the field before the month, but with the month in field 2 it stays 0.
        EXPECT_EQ(got.Size, r.size);
        // The Unix form joins month and day with one blank, whatever the spacing in the line: "Mar
        // 7" gives "Mar 7".
        EXPECT_EQ(got.ModDate, r.modDate);
        EXPECT_EQ(got.ModTime, r.modTime);
        // The nine characters after the type letter, so the "+" of "-rw-r--r--+" is left out. A
        // bare "d" and the DOS form give an empty text.
        EXPECT_EQ(got.Permissions, r.permissions);
    }
}

// A run shrinks to one character but never vanishes, so blanks at the ends are not trimmed: "  x
// " becomes " x ". Characters outside the set, such as the two tabs, stay as they are.
TEST(ListingLineParser, SqueezeCollapsesRunsOfTheGivenCharactersOnly)
{
    struct Case {
        QString text, set, result;
    } const cases[] = {
        {"a   b", " ", "a b"},
        {"  x  ", " ", " x "},
        {"x--y  z", "- ", "x-y z"},
        {"a", " ", "a"},
        {"", " ", ""},
        {"a\t\tb", " ", "a\t\tb"},
        {"aaab", "a", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FTPListing::Squeeze(c.text, c.set), c.result);
    }
}
