#include "help/HelpBrowser.h"

#include "help/QuivraPaths.h"

#include <QFileInfo>
#include <QImage>
#include <QTextDocument>
#include <QTimer>

namespace {
// The view's error number for a file it cannot read.
constexpr qint64 FileNotReadable = -1100;
} // namespace

HelpBrowser::HelpBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::follow);
    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& link) { emit statusChanged(link.isEmpty() ? QString() : link.toString(QUrl::FullyEncoded)); });
}

void HelpBrowser::setBase(const QUrl& url)
{
    // The base is set before the text, so the document resolves relative references
    // against the page, and so does a followed link.
    current_ = url;
    document()->setBaseUrl(url);
}

void HelpBrowser::completeLater(const QUrl& url)
{
    // A new load supersedes one whose completion is still pending, as in any browser;
    // the latest load always completes.
    const quint64 load = ++loads_;
    const QString text = url.toString();
    QTimer::singleShot(0, this, [this, text, load] {
        if (load == loads_)
            emit documentComplete(text);
    });
}

bool HelpBrowser::showFile(const QString& path, const QString& fragment)
{
    const QString file = QuivraPaths::insideFolder(root_, path);
    QByteArray content;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &content)) {
        emit loadError(FileNotReadable, QStringLiteral("The file cannot be read: ") + QFileInfo(path).fileName());
        // A failed load completes too, so nobody waits for it forever.
        completeLater(QUrl::fromLocalFile(path));
        return false;
    }
    QUrl url = QUrl::fromLocalFile(file);
    setBase(url);
    const QString name = QFileInfo(file).fileName();
    switch (QuivraPaths::fileKind(name)) {
    case QuivraPaths::FileKind::Text:
        setPlainText(QString::fromUtf8(content));
        break;
    case QuivraPaths::FileKind::Picture:
        setHtml(QStringLiteral("<html><body><img src=\"%1\"></body></html>")
                    .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toHtmlEscaped()));
        break;
    case QuivraPaths::FileKind::Page:
        setHtml(QString::fromUtf8(content));
        break;
    default:
        setHtml(QStringLiteral("<html><body><p>%1</p></body></html>").arg(name.toHtmlEscaped()));
        break;
    }
    if (!fragment.isEmpty()) {
        url.setFragment(fragment);
        scrollToAnchor(fragment);
    }
    completeLater(url);
    return true;
}

void HelpBrowser::loadFile(const QString& path)
{
    showFile(path, QString());
}

void HelpBrowser::loadHtml(const QString& html, const QString& baseFile)
{
    const QUrl url = QUrl::fromLocalFile(baseFile);
    setBase(url);
    setHtml(html);
    completeLater(url);
}

void HelpBrowser::follow(const QUrl& link)
{
    const QUrl target = link.isRelative() ? current_.resolved(link) : link;
    bool cancel = false;
    // Fully encoded: the decoded form turns "%20" into a blank, which the strict parse
    // of a web or mail address refuses.
    emit cancelLoad(target.toString(QUrl::FullyEncoded), &cancel);
    if (cancel)
        return;
    if (!target.isLocalFile()) {
        emit loadError(FileNotReadable, QStringLiteral("The link cannot be shown here: ") + target.toString());
        return;
    }
    QUrl withoutFragment = target;
    withoutFragment.setFragment(QString());
    QUrl shown = current_;
    shown.setFragment(QString());
    if (withoutFragment == shown && target.hasFragment()) {
        scrollToAnchor(target.fragment());
        completeLater(target);
        return;
    }
    showFile(target.toLocalFile(), target.fragment());
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Pictures and style sheets of the page, only from the help folder.
    const QUrl url = name.isRelative() ? current_.resolved(name) : name;
    if (!url.isLocalFile())
        return QVariant();
    const QString file = QuivraPaths::insideFolder(root_, url.toLocalFile());
    QByteArray content;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &content))
        return QVariant();
    if (type == QTextDocument::ImageResource)
        return QImage::fromData(content);
    return QString::fromUtf8(content);
}
