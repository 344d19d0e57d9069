#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

// The help window's layout arithmetic without the window: the splitter between
// the lists and the page, the list text size and font, the stepping of the list
// tools and the colours derived from the desktop theme.
class HelpLayoutRules {
public:
    // --- Splitter -----------------------------------------------------------
    static constexpr int kDesignedSplit = 230; // the left pane is never narrower
    static constexpr int kPageMinWidth = 220;  // room kept right of the split

    // The split for a drag to x in a window W wide. In windows narrower than
    // 450 the right-hand room wins for every x from 230 on.
    static int splitPosition(int x, int windowWidth);

    // Where the controls go for split p, in the order they are set.
    struct SplitGeometry {
        int helpListWidth;
        int searchFieldWidth;
        int searchBtnLeft;
        int searchListWidth;
        int indexListWidth;
        int indexFieldWidth;
        int helpTabsWidth;
        int vertGrabberLeft;
        int helpViewLeft;
        int helpViewWidth;
        int topNavSpacerWidth;
        int topNavBarWidth;
        int statusLabelLeft;
        int statusLabelWidth;

        friend bool operator==(const SplitGeometry&, const SplitGeometry&) = default;
    };
    static SplitGeometry splitGeometry(int p, int windowWidth, int topNavBarLeft);

    // Whether a window point lies in the strip between the lists and the page,
    // below the navigation bar: all four bounds are strict.
    static bool isCursorGrabbing(int x, int y, int helpListWidth, int helpViewLeft, int helpListTop,
                                 int windowHeight);

    // The handle's top edge after a resize: half the height, fraction dropped.
    static int grabberTop(int windowHeight);

    // --- List text size and font -------------------------------------------
    static constexpr int kSmallestTextSize = 9;
    static constexpr int kLargestTextSize = 16;
    static constexpr int kDefaultTextSize = 11;

    // The size applied for a requested n: n within 9..16, else 11 (not the nearest bound).
    static int textSize(int n);
    // The size after the smaller or larger button at the current size, or
    // nothing when the button does nothing there.
    static std::optional<int> smallerTextSize(double current);
    static std::optional<int> largerTextSize(double current);

    // Whether a font of that name is installed, letter case ignored.
    static bool fontCheck(const QString& name, const QStringList& installedFamilies);
    // The family for the list text: name as given when installed, else altFont
    // as given when installed, else the default interface font's family.
    static QString fontFamily(const QString& name, const QString& altFont,
                              const QStringList& installedFamilies, const QString& systemFamily);

    // --- List tools ---------------------------------------------------------
    // The row that previous (step -1) or next (step +1) selects, or nothing when
    // the list is empty, nothing is selected or the step would leave the list.
    static std::optional<int> steppedRow(int selected, int rowCount, int step);

    // --- Colours ------------------------------------------------------------
    // k taken from red, green and blue, each kept within 0..255; opaque.
    static QRgb darkened(QRgb colour, int k);
    // The list tool buttons' fill: the light bevel colour darkened by 20.
    static QRgb toolButtonFill(QRgb lightBevel);
    // The window's hover frame colour: the light bevel colour darkened by 50.
    static QRgb lightShade(QRgb lightBevel);
    // The window's edge colour: the dark bevel colour darkened by 40 when every channel
    // has 40 to give, else the dark bevel colour itself.
    static QRgb darkShade(QRgb darkBevel);
};
