#include "windows/Icon48.h"


// The resources live in a static library; naming them keeps the linker from dropping them.
static void initIconResources() { Q_INIT_RESOURCE(Icon48); }

namespace {

// Heap-held so that no picture outlives the application object at exit.
QPixmap* g_icon = nullptr;
QImage g_mask;

} // namespace

QImage icon48mask()
{
    if (!g_mask.isNull())
        return g_mask;
    initIconResources();
    g_mask = QImage(QStringLiteral(":/icon-48-mask.png"));
    return g_mask;
}

QPixmap icon48()
{
    if (g_icon)
        return *g_icon;
    initIconResources();
    const QImage art(QStringLiteral(":/icon-48.png"));
    if (art.isNull())
        return QPixmap();

    QImage composed = art.convertToFormat(QImage::Format_ARGB32);
    const QImage mask = icon48mask();
    if (!mask.isNull()) {
        // Mask pixels are opacities: black shows the icon, white lets the background through.
        const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
        const int w = qMin(composed.width(), grey.width());
        const int h = qMin(composed.height(), grey.height());
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(composed.scanLine(y));
            const uchar* m = grey.constScanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - m[x]);
        }
    }
    g_icon = new QPixmap(QPixmap::fromImage(composed));
    return *g_icon;
}

