/*
 * Measures a window's controls for the tests, without changing them. controlsOf() gathers the
 * controls, and both audits start from it: one keeps those that take the focus and asks for their
 * accessible names, the other compares the size each label's text needs with the area it is drawn
 * in. Both return readable lines, so an empty list means that nothing was found.
 */
#include "support/WidgetAudit.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace {

// The controls that belong to window itself, not to another window inside it.
QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> out;
    // findChildren() also descends into dialogs parented to this window; their controls report
    // that dialog as their window() and drop out here.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() == window)
            out << w;
    }
    return out;
}

// The part of a label its text is drawn in.
QRect textArea(const QLabel* label)
{
    const int m = label->margin();
    QRect r = label->contentsRect().adjusted(m, m, -m, -m);
    int indent = label->indent();
    // A negative indent means automatic: half the width of an "x" for a framed label, else none.
    // With an "x" 7 pixels wide that is 7 / 2 = 3 pixels.
    if (indent < 0)
        indent = label->frameWidth() > 0 ? QFontMetrics(label->font()).horizontalAdvance(u'x') / 2 : 0;
    if (indent > 0) {
        const Qt::Alignment a = label->alignment();
        if (a & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        else if (a & Qt::AlignRight)
            r.setRight(r.right() - indent);
    }
    return r;
}

bool isRichText(const QLabel* label)
{
    // For AutoText this asks the same question QLabel does, so the text is measured in the form it
    // is drawn in.
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

} // namespace

QString describeControl(const QWidget* control)
{
    return QString::fromLatin1(control->metaObject()->className()) + QStringLiteral(" '") + control->objectName()
        + u'\'';
}

QList<QWidget*> focusTakers(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : controlsOf(window)) {
        // A control with a focus proxy hands the focus on; the proxy is counted instead.
        if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
            out << w;
    }
    return out;
}

QString accessibleNameOf(QWidget* control)
{
    // A control without an interface gets an empty name and so counts as nameless.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList namelessFocusTakers(QWidget* window)
{
    QStringList out;
    for (QWidget* w : focusTakers(window)) {
        if (accessibleNameOf(w).trimmed().isEmpty())
            out << describeControl(w);
    }
    return out;
}

QSize neededTextSize(const QLabel* label)
{
    const QString text = label->text();
    if (text.isEmpty())
        return {};
    const QRect area = textArea(label);
    if (isRichText(label)) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // A QTextDocument has a margin by default, which would be added to the size.
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label->wordWrap())
            doc.setTextWidth(area.width());
        // Fractions are rounded up: text 80.2 pixels wide needs 81.
        const double width = label->wordWrap() ? doc.size().width() : doc.idealWidth();
        return QSize(int(std::ceil(width)), int(std::ceil(doc.size().height())));
    }
    const QFontMetrics fm(label->font());
    const int flags = Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // 100000 stands for no limit, so an unwrapped text is measured at its full width and the
    // height is never cut.
    const int width = label->wordWrap() ? area.width() : 100000;
    return fm.boundingRect(QRect(0, 0, width, 100000), flags, text).size();
}

QStringList clippedLabels(QWidget* window)
{
    QStringList out;
    for (QWidget* w : controlsOf(window)) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty())
            continue;
        const QSize needed = neededTextSize(label);
        const QSize has = textArea(label).size();
        // An exact fit passes; one pixel too few in either direction is reported.
        if (needed.width() > has.width() || needed.height() > has.height()) {
            out << QStringLiteral("%1 \"%2\": needs %3 x %4, has %5 x %6")
                       .arg(describeControl(label), label->text())
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(has.width())
                       .arg(has.height());
        }
    }
    return out;
}
