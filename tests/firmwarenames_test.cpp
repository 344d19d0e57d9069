/*
 * Pins down, mostly with tables, how a firmware file name is told from other names, how the
 * revision between its prefix and extension becomes a number, and how that number is shown. The
 * text cut from a name is what gets converted to a value, and choosing the newest name rests on
 * comparing such values. Each table row runs under SCOPED_TRACE, so a failure names its row.
 */
#include "app/FirmwareNames.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace FirmwareNames;

TEST(FirmwareNames, NameRevisionTextAndValue)
{
    struct Case {
        const char* name;
        bool firmware;
        // Text between the prefix and ".hex", kept as written: leading zeros stay and letter case
        // around it does not matter. It is empty both for "zarno.hex" and for a foreign name, so
        // only the firmware flag tells these two apart.
        const char* revision;
        // The leading number of the revision text: "12beta" gives 12, "1.5" gives 1.5, and text
        // that starts with no number gives 0.
        double value;
    } const cases[] = {
        {"zarno0104.hex", true, "0104", 104},
        {"ZARNO0105.HEX", true, "0105", 105},
        {"Zarno104.Hex", true, "104", 104},
        {"zarno.hex", true, "", 0},
        {"zarno0000.hex", true, "0000", 0},
        {"zarno1.5.hex", true, "1.5", 1.5},
        {"zarno-3.hex", true, "-3", -3},
        {"zarnoabc.hex", true, "abc", 0},
        {"zarno12beta.hex", true, "12beta", 12},
        {"zarnofwnotes.rtf", false, "", 0},
        {"zarno0104.hex.bak", false, "", 0},
        {"xzarno0104.hex", false, "", 0},
        {"zarn0104.hex", false, "", 0},
        {"zarno0104.he", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(isFirmwareName(name), c.firmware);
        EXPECT_EQ(revisionText(name), QString::fromUtf8(c.revision));
        EXPECT_DOUBLE_EQ(revisionValue(revisionText(name)), c.value);
    }
}

// The name must be at least as long as prefix and extension together. "z.hex" has 5 characters
// where 5 + 4 = 9 are needed.
TEST(FirmwareNames, PrefixAndExtensionMayNotOverlap)
{
    // Both tests pass on "z.hex" for the prefix "z.hex", but no revision lies between them.
    EXPECT_FALSE(isFirmwareName("z.hex", "z.hex", ".hex"));
    EXPECT_TRUE(isFirmwareName("abc7.bin", "ABC", ".BIN"));
    EXPECT_EQ(revisionText("abc7.bin", "abc", ".bin"), "7");
}

TEST(FirmwareNames, DisplayForms)
{
    struct Case {
        const char* revision;
        // The whole-number part in hundredths, padded to two digits before the point: "7" is
        // 00.07, and "1.5" loses its fraction and becomes 00.01. A number too large for 64 bits
        // stops at 9223372036854775807, hence the last row.
        const char* shown;
    } const cases[] = {
        {"0104", "01.04"},
        {"104", "01.04"},
        {"12345", "123.45"},
        {"7", "00.07"},
        {"", "00.00"},
        {"1.5", "00.01"},
        {"0105abc", "01.05"},
        {"-5", "-00.05"},
        {"99999999999999999999", "92233720368547758.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        EXPECT_EQ(displayRevision(QString::fromUtf8(c.revision)), QString::fromUtf8(c.shown));
    }

    EXPECT_EQ(displayDeviceRevision(0), "00.00");
    EXPECT_EQ(displayDeviceRevision(5), "00.05");
    EXPECT_EQ(displayDeviceRevision(104), "01.04");
    // The device's number is split in decimal, not in hexadecimal: 255 is 2 * 100 + 55.
    EXPECT_EQ(displayDeviceRevision(255), "02.55");
}

TEST(FirmwareNames, GetNewestRevisionChoosesTheHighestValue)
{
    struct Case {
        const char* title;
        QStringList names;
        const char* revision;
        // The index is written only when a name is chosen, so a caller must give it a start value
        // that means "none".
        qsizetype index;  // expected; 99 is the value on entry
    } const cases[] = {
        {"higher value wins whatever the case", {"zarno0104.hex", "ZARNO0105.HEX"}, "0105", 1},
        {"first of equal values wins", {"zarno104.hex", "zarno0104.hex"}, "104", 0},
        {"later lower value does not replace", {"zarno0200.hex", "zarno0104.hex"}, "0200", 0},
        {"value 0 is never chosen", {"zarno.hex", "zarno0000.hex"}, "", 99},
        {"negative is never chosen", {"zarno-5.hex"}, "", 99},
        {"other names ignored", {"zarnofwnotes.rtf", "zarno0300.hex.bak", "readme", "zarno0200.hex"}, "0200", 3},
        {"fraction counts", {"zarno1.hex", "zarno1.5.hex"}, "1.5", 1},
        {"empty list", {}, "", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        qsizetype index = 99;
        // The rows hold for a strictly greater comparison that begins at 0: equal values keep the
        // earlier name, and 0 or less leaves the result empty.
        EXPECT_EQ(GetNewestRevision("zarno", c.names, index), QString::fromUtf8(c.revision));
        EXPECT_EQ(index, c.index);
    }

    qsizetype index = 99;
    EXPECT_EQ(GetNewestRevision("ZARNO", {"zarno0104.hex"}, index), "0104");
    EXPECT_EQ(index, 0);
}
