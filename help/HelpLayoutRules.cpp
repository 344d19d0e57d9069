/*
 * Turns sizes, colours and font names into the values a help window applies, keeping no state
 * between calls. splitPosition bounds a drag, and splitGeometry derives positions and widths from
 * a split. The text size steps go through wholeSize and textSize, and the named shades through
 * darkened.
 */
#include "help/HelpLayoutRules.h"

#include <algorithm>
#include <cmath>

int HelpLayoutRules::splitPosition(int x, int windowWidth)
{
    // The left bound is tested first: in a window 400 wide, x = 100 gives 230, while x = 300 gives
    // 180.
    if (x < kDesignedSplit)
        return kDesignedSplit;
    if (x > windowWidth - kPageMinWidth)
        return windowWidth - kPageMinWidth;
    return x;
}

HelpLayoutRules::SplitGeometry HelpLayoutRules::splitGeometry(int p, int windowWidth, int topNavBarLeft)
{
    // With p = 230 in a window 1000 wide, the page starts at 240 and takes the remaining 760.
    return {
        .helpListWidth = p + 1,
        .searchFieldWidth = p - 40,
        .searchBtnLeft = p - 30,
        .searchListWidth = p + 1,
        .indexListWidth = p + 1,
        .indexFieldWidth = p - 5,
        .helpTabsWidth = p + 2,
        .vertGrabberLeft = p + 3,
        .helpViewLeft = p + 10,
        .helpViewWidth = windowWidth - (p + 10),
        .topNavSpacerWidth = p + 10,
        .topNavBarWidth = p + 10 - topNavBarLeft,
        .statusLabelLeft = p + 13,
        .statusLabelWidth = windowWidth - (p + 29),
    };
}

bool HelpLayoutRules::isCursorGrabbing(int x, int y, int helpListWidth, int helpViewLeft,
                                       int helpListTop, int windowHeight)
{
    return x > helpListWidth - 1 && x < helpViewLeft && y > helpListTop && y < windowHeight;
}

int HelpLayoutRules::grabberTop(int windowHeight)
{
    return windowHeight / 2;
}

int HelpLayoutRules::textSize(int n)
{
    return n > kSmallestTextSize - 1 && n < kLargestTextSize + 1 ? n : kDefaultTextSize;
}

namespace {

// The size a fractional one asks for, fraction dropped toward zero. Sizes far
// outside the range are held just outside it, where they give the default too.
int wholeSize(double size)
{
    // Clamping to 8..17 before the cast keeps huge sizes within int; 8 and 17 then become the
    // default in textSize.
    return int(std::trunc(std::clamp(size, HelpLayoutRules::kSmallestTextSize - 1.0,
                                     HelpLayoutRules::kLargestTextSize + 1.0)));
}

} // namespace

std::optional<int> HelpLayoutRules::smallerTextSize(double current)
{
    // The negated test also returns nothing for NaN, which must not reach the integer cast. A size
    // of 20 asks for 19, is held at 17 and gives 11.
    if (!(current > kSmallestTextSize))
        return std::nullopt;
    return textSize(wholeSize(current - 1));
}

std::optional<int> HelpLayoutRules::largerTextSize(double current)
{
    if (!(current < kLargestTextSize))
        return std::nullopt;
    return textSize(wholeSize(current + 1));
}

bool HelpLayoutRules::fontCheck(const QString& name, const QStringList& installedFamilies)
{
    return std::any_of(installedFamilies.begin(), installedFamilies.end(), [&](const QString& f) {
        return f.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString HelpLayoutRules::fontFamily(const QString& name, const QString& altFont,
                                    const QStringList& installedFamilies, const QString& systemFamily)
{
    if (fontCheck(name, installedFamilies))
        return name;
    if (fontCheck(altFont, installedFamilies))
        return altFont;
    return systemFamily;
}

std::optional<int> HelpLayoutRules::steppedRow(int selected, int rowCount, int step)
{
    // Without this check, a selection of -1 stepped by 1 would yield row 0.
    if (selected < 0 || selected >= rowCount)
        return std::nullopt;
    const int target = selected + step;
    if (target < 0 || target >= rowCount)
        return std::nullopt;
    return target;
}

QRgb HelpLayoutRules::darkened(QRgb colour, int k)
{
    // The subtraction is done in int, so 30 less 50 stops at 0 instead of wrapping.
    const auto channel = [k](int c) { return std::clamp(c - k, 0, 255); };
    return qRgb(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)));
}

QRgb HelpLayoutRules::toolButtonFill(QRgb lightBevel)
{
    return darkened(lightBevel, 20);
}

QRgb HelpLayoutRules::lightShade(QRgb lightBevel)
{
    return darkened(lightBevel, 50);
}

QRgb HelpLayoutRules::darkShade(QRgb darkBevel)
{
    // One channel below 40 leaves all three unchanged, so none is clamped and the differences
    // between them survive.
    const bool room = qRed(darkBevel) >= 40 && qGreen(darkBevel) >= 40 && qBlue(darkBevel) >= 40;
    return darkened(darkBevel, room ? 40 : 0);
}
