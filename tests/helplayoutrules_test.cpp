/*
 * Checks the arithmetic behind the help window without opening one: where the split between list
 * and page may stand, the positions that follow from it, text sizes, font choice, list stepping
 * and colour shades. The functions are called on the class and handed all they need as arguments.
 * Their results feed one another as they would in use: a dragged x goes through splitPosition() to
 * splitGeometry(), whose edges then bound the grab zone, and a text size goes back in as the next
 * current size.
 */
#include "help/HelpLayoutRules.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using R = HelpLayoutRules;

// GoogleTest finds this by argument-dependent lookup, which searches the namespace of
// HelpLayoutRules. It therefore stands in the global namespace; inside an unnamed one it would not
// be found, and a failed comparison would not print these labelled values.
void PrintTo(const R::SplitGeometry& g, std::ostream* os)
{
    *os << "{help list " << g.helpListWidth << ", search field " << g.searchFieldWidth << ", search button at "
        << g.searchBtnLeft << ", search list " << g.searchListWidth << ", index list " << g.indexListWidth
        << ", index field " << g.indexFieldWidth << ", tabs " << g.helpTabsWidth << ", grabber at " << g.vertGrabberLeft
        << ", view at " << g.helpViewLeft << " width " << g.helpViewWidth << ", spacer " << g.topNavSpacerWidth
        << ", bar " << g.topNavBarWidth << ", status at " << g.statusLabelLeft << " width " << g.statusLabelWidth << '}';
}

// An x left of 230 gives 230. Any other x gives the smaller of x and the width less 220, so 600 in
// 700 gives 480. The lower bound is tested first and wins in a narrow window: in 400, an x of 229
// gives 230 while 230 gives 180.
TEST(HelpLayoutRules, SplitPositionKeepsBothPanes)
{
    struct Case {
        int x, width, split;
    } const cases[] = {
        {231, 700, 231}, {230, 700, 230}, {229, 700, 230}, {0, 700, 230},   {-50, 700, 230},
        {600, 700, 480}, {480, 700, 480}, {481, 700, 480}, {479, 700, 479},
        {100, 400, 230}, {300, 400, 180}, {230, 400, 180}, {229, 400, 230}, // narrower than 450
        {230, 450, 230}, {231, 450, 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " in " << c.width);
        EXPECT_EQ(R::splitPosition(c.x, c.width), c.split);
    }
}

TEST(HelpLayoutRules, SplitGeometry)
{
    // The values follow from the split p and the width. For 230 in 700 the page begins at 230 + 10
    // = 240 and is 700 - 240 = 460 wide, and the 132 is 240 less the 108 passed in. Moving p by
    // one moves the left-hand values by one and shrinks those measured to the right edge by one.
    struct Case {
        int p, width;
        R::SplitGeometry g;
    } const cases[] = {
        // The designed layout (the status line one narrower than designed).
        {230, 700, {231, 190, 200, 231, 231, 225, 232, 233, 240, 460, 240, 132, 243, 441}},
        {231, 700, {232, 191, 201, 232, 232, 226, 233, 234, 241, 459, 241, 133, 244, 440}},
        {480, 700, {481, 440, 450, 481, 481, 475, 482, 483, 490, 210, 490, 382, 493, 191}},
        {180, 400, {181, 140, 150, 181, 181, 175, 182, 183, 190, 210, 190, 82, 193, 191}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << " in " << c.width);
        EXPECT_EQ(R::splitGeometry(c.p, c.width, 108), c.g);
    }
    // A drag anywhere beyond the bound lays out as the bound itself.
    EXPECT_EQ(R::splitGeometry(R::splitPosition(600, 700), 700, 108), R::splitGeometry(480, 700, 108));
    // 229 is raised to 230 before the layout sees it, so both sides are computed from the same p.
    EXPECT_EQ(R::splitGeometry(R::splitPosition(229, 700), 700, 108), R::splitGeometry(230, 700, 108));
}

TEST(HelpLayoutRules, GrabZoneIsTheStripBetweenThePanes)
{
    // Split at 230: the lists are 231 wide, the page begins at 240, the lists' top is 45.
    struct Case {
        // The left edge belongs to the zone and the right edge does not: 231 to 239 grab, 230 and
        // 240 do not. Vertically both limits are outside, so 46 to 499 grab.
        int x, y;
        bool grabbing;
    } const cases[] = {
        {231, 100, true}, {239, 100, true}, {235, 46, true}, {235, 499, true},
        {230, 100, false}, {240, 100, false}, {235, 45, false}, {235, 500, false}, {235, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(R::isCursorGrabbing(c.x, c.y, 231, 240, 45, 500), c.grabbing);
    }
    // After a drag the zone moves with the split.
    const R::SplitGeometry g = R::splitGeometry(300, 700, 108);
    // A split at 300 gives lists 301 wide and a page that begins at 310, so the zone runs from 301
    // to 309.
    EXPECT_TRUE(R::isCursorGrabbing(301, 100, g.helpListWidth, g.helpViewLeft, 45, 500));
    EXPECT_TRUE(R::isCursorGrabbing(309, 100, g.helpListWidth, g.helpViewLeft, 45, 500));
    EXPECT_FALSE(R::isCursorGrabbing(300, 100, g.helpListWidth, g.helpViewLeft, 45, 500));
    EXPECT_FALSE(R::isCursorGrabbing(310, 100, g.helpListWidth, g.helpViewLeft, 45, 500));

    EXPECT_EQ(R::grabberTop(600), 300);
    // Half the height in whole numbers, rounded down: 401 gives 200.
    EXPECT_EQ(R::grabberTop(401), 200);
    EXPECT_EQ(R::grabberTop(0), 0);
}

TEST(HelpLayoutRules, TextSizes)
{
    // A size from 9 to 16 is kept. Anything else becomes 11 and is not pulled to the nearer end,
    // so 17 gives 11 and not 16.
    struct Case {
        int requested, applied;
    } const sizes[] = {{9, 9}, {16, 16}, {12, 12}, {8, 11}, {17, 11}, {0, 11}, {-5, 11}, {20, 11}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(R::textSize(c.requested), c.applied);
    }

    // An empty result means that there is no further step in that direction. A step adds or takes
    // 1, drops the fraction and then goes through the range rule: from 20, smaller asks for 19,
    // which is out of range and gives 11. 1e300 does not fit an int, and converting it would be
    // undefined, so it has to be caught before the conversion.
    struct Press {
        double current;
        std::optional<int> smaller, larger;
    } const presses[] = {
        {11, 10, 12},  {9, std::nullopt, 10}, {16, 15, std::nullopt}, {10, 9, 11}, {15, 14, 16},
        {11.7, 10, 12}, // fraction dropped toward zero
        {9.5, 11, 10},  // 8.5 asks for 8, which is outside the range
        {20, 11, std::nullopt}, {3, std::nullopt, 11}, {1e300, 11, std::nullopt},
        {-1e300, std::nullopt, 11},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.current);
        EXPECT_EQ(R::smallerTextSize(p.current), p.smaller);
        EXPECT_EQ(R::largerTextSize(p.current), p.larger);
    }

    // From the usual start: five smaller presses stop at 9, ten larger at 16.
    double size = R::textSize(11);
    // value_or keeps the size once a step is refused: 11, 10, 9, and then 9 for the remaining
    // presses.
    for (int i = 0; i < 5; ++i)
        size = R::smallerTextSize(size).value_or(size);
    EXPECT_EQ(size, 9);
    for (int i = 0; i < 10; ++i)
        size = R::largerTextSize(size).value_or(size);
    EXPECT_EQ(size, 16);
    // A window whose setting is 20 starts at 11, and larger gives 12.
    EXPECT_EQ(R::largerTextSize(R::textSize(20)), 12);
}

// The wanted font is tried first, then the fallback, then the system font. Installed names are
// compared without regard to case, but the answer is spelled as the caller gave it.
TEST(HelpLayoutRules, FontChoice)
{
    const QString system = QStringLiteral("Noto Sans");
    struct Case {
        const char* name;
        QStringList installed;
        const char* family;
    } const cases[] = {
        {"arial", {"DejaVu Sans", "Arial"}, "arial"},       // as given, in its own case
        {"Arial", {"DejaVu Sans", "Helvetica"}, "Helvetica"},
        {"Arial", {"DejaVu Sans", "helvetica"}, "Helvetica"}, // the fallback as given too
        {"Arial", {"DejaVu Sans"}, "Noto Sans"},
        {"Arial", {}, "Noto Sans"},
        {"Arial", {"Arial Black"}, "Noto Sans"},            // whole names only
        {"", {"Arial", "Helvetica"}, "Helvetica"},   // an empty name is no font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::fontFamily(c.name, "Helvetica", c.installed, system), QString::fromUtf8(c.family));
    }
    EXPECT_TRUE(R::fontCheck("arial", {"Arial"}));
    EXPECT_FALSE(R::fontCheck("Arial", {"Arial Narrow"}));
}

TEST(HelpLayoutRules, ListStepsStayInsideTheList)
{
    // Both the selection and the row it leads to must lie in the list. With nothing selected, -1 +
    // 1 would give row 0, a valid row, so checking the result alone would not be enough.
    struct Case {
        int selected, rows, step;
        std::optional<int> row;
    } const cases[] = {
        {0, 3, 1, 1},  {1, 3, 1, 2},  {2, 3, -1, 1},
        {2, 3, 1, std::nullopt},  // next at the last row
        {0, 3, -1, std::nullopt}, // previous at the first row
        {-1, 3, 1, std::nullopt}, // nothing selected
        {-1, 3, -1, std::nullopt},
        {0, 0, 1, std::nullopt},  // empty list
        {5, 3, -1, std::nullopt}, // a stale selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " of " << c.rows << " by " << c.step);
        EXPECT_EQ(R::steppedRow(c.selected, c.rows, c.step), c.row);
    }
}

TEST(HelpLayoutRules, ColoursStayWithinTheChannelRange)
{
    // Each channel loses 20 and stops at 0: 212 gives 192, while 10 gives 0 and not a value
    // wrapped round below zero.
    struct Case {
        QRgb bevel, fill;
    } const cases[] = {
        {qRgb(212, 208, 200), qRgb(192, 188, 180)},
        {qRgb(255, 255, 255), qRgb(235, 235, 235)},
        {qRgb(20, 20, 20), qRgb(0, 0, 0)},
        {qRgb(10, 30, 255), qRgb(0, 10, 235)},
        {qRgb(0, 0, 0), qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bevel);
        EXPECT_EQ(R::toolButtonFill(c.bevel), c.fill);
    }
    // A negative amount lightens, and the upper end is held too: 100 + 200 stops at 255.
    EXPECT_EQ(R::darkened(qRgb(100, 100, 100), -200), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(R::darkened(qRgba(100, 100, 100, 0), 10)), 255); // drawn opaque

    // The window's two shades.
    EXPECT_EQ(R::lightShade(qRgb(255, 255, 255)), qRgb(205, 205, 205));
    // Takes 50 from each channel on its own, so 50, 60, 30 gives 0, 10, 0.
    EXPECT_EQ(R::lightShade(qRgb(50, 60, 30)), qRgb(0, 10, 0));
    EXPECT_EQ(R::darkShade(qRgb(128, 128, 128)), qRgb(88, 88, 88));
    // Takes 40, and exactly 40 is still enough. Unlike the light shade, this one is all or
    // nothing, so no channel is cut off at 0.
    EXPECT_EQ(R::darkShade(qRgb(40, 40, 40)), qRgb(0, 0, 0));
    EXPECT_EQ(R::darkShade(qRgb(39, 200, 200)), qRgb(39, 200, 200)) << "one channel short leaves all three";
}
