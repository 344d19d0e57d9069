#pragma once

#include <QTextBrowser>
#include <QUrl>

// The help window's HTML view over a QTextBrowser. It raises the four events of an
// embedded browser: a link is about to be followed (the handler may cancel it), a
// document has finished loading (for every load that no newer load replaced, HTML text
// included, from the event loop after the load call has returned), the status text under the pointer, and load errors.
// It reads nothing outside its root folder.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent);

    // QTextBrowser needs no outside library, so the view is always there.
    static bool isAvailable() { return true; }

    void setRootFolder(const QString& folder) { root_ = folder; }

    // Shows a file by its kind: a page as HTML, a text file as plain text, a picture
    // inside a generated page.
    void loadFile(const QString& path);
    // Shows HTML text whose relative links and pictures resolve against baseFile.
    void loadHtml(const QString& html, const QString& baseFile);

    QUrl currentUrl() const { return current_; }

signals:
    void cancelLoad(const QString& url, bool* cancel);
    void documentComplete(const QString& url);
    void statusChanged(const QString& text);
    void loadError(qint64 number, const QString& message);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void follow(const QUrl& link);
    bool showFile(const QString& path, const QString& fragment);
    void setBase(const QUrl& url);
    void completeLater(const QUrl& url);

    QString root_;
    QUrl current_;
    quint64 loads_ = 0;
};
