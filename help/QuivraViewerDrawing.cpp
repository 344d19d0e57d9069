// The help window's drawn controls: the navigation bar and its hover frames, the tab
// buttons and the list tool row, each drawn at once into its canvas.
#include "help/QuivraViewer.h"

#include "help/HelpCanvas.h"
#include "help/HelpLayoutRules.h"
#include "help/HelpPictures.h"

#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

// ---------------------------------------------------------------- navigation bar

namespace {

// The colour is read from the palette on every call, so drawing after a palette change uses the
// new one.
QColor darkBevel(const QWidget* w) { return w->palette().color(QPalette::Dark); }

// picture with only the pixels its mask lets through (black in the mask), in an image as
// large as sizeOf; nothing when a picture is missing.
QImage composed(const QPixmap* picture, const QPixmap* mask, const QPixmap* sizeOf)
{
    if (!picture || !sizeOf || picture->isNull() || sizeOf->isNull())
        return QImage();
    // The size comes from sizeOf, not from the picture: a larger picture is cropped and a smaller
    // one is left with transparent edges.
    QImage image(sizeOf->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are changed directly below.
        QPainter p(&image);
        p.drawPixmap(0, 0, *picture);
    }
    if (mask && !mask->isNull()) {
        // One fixed 32-bit format lets the grey test read the mask the same way whatever its
        // depth. Without a mask the whole picture is kept.
        const QImage m = mask->toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // A grey value below 128 lets the pixel through, so 0 and 127 keep it while 128
                // and 255 clear it. Pixels beyond the mask's size are cleared too.
                const bool through = x < m.width() && y < m.height() && qGray(m.pixel(x, y)) < 128;
                if (!through)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    return image;
}

void edgeLine(QPainter& g, const QColor& colour, int x1, int y1, int x2, int y2)
{
    // The composition mode is the caller's. Callers may end a line at w or h, one pixel past the
    // canvas, where it is clipped.
    g.setPen(QPen(colour, 1));
    g.drawLine(x1, y1, x2, y2);
}

// The four edges of a hover frame, in the order left, top, right, bottom.
void frame(HelpCanvas* canvas, const QColor& colour)
{
    canvas->draw([canvas, &colour](QPainter& g) {
        // Source mode replaces the pixels, so a frame in the bar's own colour removes a light one
        // drawn earlier.
        g.setCompositionMode(QPainter::CompositionMode_Source);
        const int w = canvas->width(), h = canvas->height();
        edgeLine(g, colour, 0, 0, 0, h);
        edgeLine(g, colour, 0, 0, w, 0);
        // The last visible column is w - 1, so on a canvas 20 wide the right edge is at x = 19.
        // The bottom edge follows the same rule.
        edgeLine(g, colour, w - 1, 0, w - 1, h);
        edgeLine(g, colour, 0, h - 1, w, h - 1);
    });
}

} // namespace

void QuivraViewer::paintNavButton(HelpCanvas* button, QPixmap* plain, QPixmap* active, bool useActive, QPixmap* mask,
                                  QPoint at)
{
    const QColor fill = darkBevel(this);
    button->draw([&](QPainter& g) {
        // The fill must replace everything, including the previous picture and any hover frame.
        // The picture then needs SourceOver, so that its transparent pixels let the fill show.
        g.setCompositionMode(QPainter::CompositionMode_Source);
        g.fillRect(0, 0, button->width(), button->height(), fill);
        g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Both states take their size from the plain picture, so the button's picture keeps its
        // extent when it changes state. A missing picture leaves just the fill.
        const QImage picture = composed(useActive ? active : plain, mask, plain);
        if (!picture.isNull())
            g.drawImage(at, picture);
    });
}

void QuivraViewer::TopNavSpacer_Paint(QPainter& g)
{
    g.fillRect(0, 0, topNavSpacer_->width(), topNavSpacer_->height(), darkBevel(this));
}

void QuivraViewer::TopNavBar_Paint(QPainter& g)
{
    const int w = topNavBar_->width(), h = topNavBar_->height();
    g.fillRect(0, 0, w, h, darkBevel(this));
    edgeLine(g, darkShade_, 0, 0, 0, h);
    edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    // The buttons have canvases of their own and are not drawn through g. Repainting them with the
    // bar keeps their fill in step with its colour.
    PaintBack();
    PaintHistory();
    PaintNext();
    PaintHome();
    if (ShowPrintButton)
        PaintPrint();
}

void QuivraViewer::PaintBack()
{
    // The second picture is used only while the history can go back, so this must be called again
    // whenever the history moves.
    paintNavButton(btnBack_, navback(), navbackcr(), history_.canGoBack(), navbackmask(), QPoint(2, 4));
}

void QuivraViewer::PaintNext()
{
    paintNavButton(btnNext_, navnext(), navnextcr(), history_.canGoNext(), navnextmask(), QPoint(4, 4));
}

void QuivraViewer::PaintHistory()
{
    // The history button is active when there is a page to go to in either direction.
    paintNavButton(btnHistory_, navhistory(), navhistorycr(), history_.canGoBack() || history_.canGoNext(),
                   navhistorymask(), QPoint(3, 4));
}

// Home has a single look; the missing second picture is not used because useActive is false.
void QuivraViewer::PaintHome() { paintNavButton(btnHome_, navhome(), nullptr, false, navhomemask(), QPoint(4, 4)); }

void QuivraViewer::PaintPrint()
{
    if (ShowPrintButton)
        paintNavButton(btnPrint_, navprint(), nullptr, false, navprintmask(), QPoint(4, 4));
}

void QuivraViewer::BtnBack_MouseEnter()
{
    // A button that cannot act gets no hover frame, matching the test in BtnBack_MouseDown.
    if (history_.canGoBack())
        frame(btnBack_, lightShade_);
}
// Leaving draws the frame in the fill colour, which erases the light one and changes nothing
// visible if none was drawn.
void QuivraViewer::BtnBack_MouseExit() { frame(btnBack_, darkBevel(this)); }
void QuivraViewer::BtnNext_MouseEnter()
{
    if (history_.canGoNext())
        frame(btnNext_, lightShade_);
}
void QuivraViewer::BtnNext_MouseExit() { frame(btnNext_, darkBevel(this)); }
void QuivraViewer::BtnHistory_MouseEnter()
{
    if (history_.canGoBack() || history_.canGoNext())
        frame(btnHistory_, lightShade_);
}
void QuivraViewer::BtnHistory_MouseExit() { frame(btnHistory_, darkBevel(this)); }
void QuivraViewer::BtnHome_MouseEnter() { frame(btnHome_, lightShade_); }
void QuivraViewer::BtnHome_MouseExit() { frame(btnHome_, darkBevel(this)); }
void QuivraViewer::BtnPrint_MouseEnter() { frame(btnPrint_, lightShade_); }
void QuivraViewer::BtnPrint_MouseExit() { frame(btnPrint_, darkBevel(this)); }

void QuivraViewer::ConfigureGraphics()
{
    // White is the pictures' transparent colour; the row pictures are shared with the engine.
    auto whiteClear = [](QPixmap* p) {
        // A picture that already has transparency is left alone. This also covers the shared row
        // pictures when an earlier window has treated them.
        if (p && !p->isNull() && !p->hasAlphaChannel())
            p->setMask(p->createMaskFromColor(Qt::white, Qt::MaskInColor));
    };
    whiteClear(grabber());
    // The picture is fetched again at each paint, so the handler holds no pointer and simply draws
    // nothing when there is none.
    vertGrabber_->onPaint = [](QPainter& g) {
        if (QPixmap* p = grabber())
            g.drawPixmap(0, 0, *p);
    };
    // The handler has only just been set, so the canvas has to be drawn again to show the picture.
    vertGrabber_->redraw();
    whiteClear(navfind());
    if (QPixmap* find = navfind())
        searchBtn_->setIcon(QIcon(*find));
    whiteClear(IconCategory);
    whiteClear(IconCategoryOpen);
    whiteClear(IconPage);
}

// ---------------------------------------------------------------- tab buttons

void QuivraViewer::drawTab(QPainter& g, int page, bool selected)
{
    struct Look {
        HelpCanvas* tab;
        QPixmap* picture;
        QPixmap* mask;
        bool leftEdge;
    };
    // Any page other than 0 or 1 is drawn as the search tab. The contents tab has no left edge
    // line, and it uses the chapter picture from the settings, not one of the navigation pictures.
    const Look look = page == 0 ? Look{btnContents_, IconCategory, contentsmask(), false}
        : page == 1             ? Look{btnIndex_, navindex(), navindexmask(), true}
                                : Look{btnSearch_, navsearch(), navsearchmask(), true};
    // In Source mode the transparent fill really clears the open tab; blended over the old pixels
    // it would change nothing.
    g.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = look.tab->width(), h = look.tab->height();
    if (selected)
        g.fillRect(0, 0, w, h, Qt::transparent);
    else
        g.fillRect(0, 0, w, h, lightShade_);
    edgeLine(g, darkShade_, 0, 0, w, 0);
    edgeLine(g, darkShade_, w - 1, 0, w - 1, h);
    if (look.leftEdge)
        edgeLine(g, darkShade_, 0, 0, 0, h);
    // Only a closed tab gets a bottom line; the open one is left without an edge on that side.
    if (!selected)
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    // The picture has to be blended, or its transparent pixels would cut holes in a closed tab's
    // fill.
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage composite = composed(look.picture, look.mask, look.picture);
    if (!composite.isNull())
        g.drawImage(10, 8, composite);
}

// These three take the state from the caller and draw at once, whereas the paint handlers below
// ask helpTabs_ which page is open.
void QuivraViewer::PaintContents(bool selected) { btnContents_->draw([this, selected](QPainter& g) { drawTab(g, 0, selected); }); }
void QuivraViewer::PaintIndex(bool selected) { btnIndex_->draw([this, selected](QPainter& g) { drawTab(g, 1, selected); }); }
void QuivraViewer::PaintSearch(bool selected) { btnSearch_->draw([this, selected](QPainter& g) { drawTab(g, 2, selected); }); }

void QuivraViewer::BtnContents_Paint(QPainter& g) { drawTab(g, 0, helpTabs_->currentIndex() == 0); }
void QuivraViewer::BtnIndex_Paint(QPainter& g) { drawTab(g, 1, helpTabs_->currentIndex() == 1); }
void QuivraViewer::BtnSearch_Paint(QPainter& g) { drawTab(g, 2, helpTabs_->currentIndex() == 2); }

// ---------------------------------------------------------------- list tool row

void QuivraViewer::drawToolButton(QPainter& g, const HelpCanvas* button, QPixmap* picture, bool rightMember)
{
    g.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = button->width(), h = button->height();
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = darkBevel(this);
    // The fill is derived from the palette's light colour, while the edges use the dark bevel and
    // darkShade_.
    g.fillRect(0, 0, w, h, QColor::fromRgb(HelpLayoutRules::toolButtonFill(light.rgb())));
    if (picture && !picture->isNull()) {
        // The picture is fitted to 15 by 16 pixels: anything beyond is cut off, and a smaller one
        // is padded with transparent pixels.
        QImage cut(15, 16, QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        QPainter c(&cut);
        c.drawPixmap(0, 0, *picture);
        // The painter has to be finished before the image it draws on is used as a source.
        c.end();
        g.drawImage(1, 1, cut);
    }
    // The buttons stand in pairs. The right one draws all four edges and the left one omits its
    // right edge, so the line between them is drawn once. Order matters at the corners, where the
    // later darkShade_ lines cover the ends of the dark ones.
    if (rightMember) {
        edgeLine(g, dark, 0, 0, w, 0);
        edgeLine(g, darkShade_, 0, 0, 0, h);
        edgeLine(g, darkShade_, w - 1, 0, w - 1, h);
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    } else {
        edgeLine(g, dark, 0, 0, 0, h);
        edgeLine(g, dark, 0, 0, w, 0);
        edgeLine(g, darkShade_, 0, h - 1, w, h - 1);
    }
}

// The last argument marks the right member of each pair: smaller and larger, up and down, collapse
// and expand.
void QuivraViewer::BtnSmaller_Paint(QPainter& g) { drawToolButton(g, btnSmaller_, navtssmall(), false); }
void QuivraViewer::BtnLarger_Paint(QPainter& g) { drawToolButton(g, btnLarger_, navtslarge(), true); }
void QuivraViewer::BtnUp_Paint(QPainter& g) { drawToolButton(g, btnUp_, navlstup(), false); }
void QuivraViewer::BtnDown_Paint(QPainter& g) { drawToolButton(g, btnDown_, navlstdown(), true); }
void QuivraViewer::BtnCollapse_Paint(QPainter& g) { drawToolButton(g, btnCollapse_, navlstcoll(), false); }
void QuivraViewer::BtnExpand_Paint(QPainter& g) { drawToolButton(g, btnExpand_, navlstexp(), true); }
