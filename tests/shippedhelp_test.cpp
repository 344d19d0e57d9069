// The help shipped with the program: every reference names an existing page, every page
// has a body, every link stays inside the folder or is one the desktop may open, and the
// help window opens on it without a complaint.
#include "core/Globals.h"
#include "help/HelpContents.h"
#include "help/HelpTreeList.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "help/QuivraPaths.h"
#include "help/QuivraViewer.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The macro is a string literal joined to the path at compile time, so these tests read the help
// in the source tree, not an installed copy.
const QString kFolder = QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help");

// Uses EXPECT checks alone, so one bad source does not end the walk. The source is added to the
// list even when a check fails, which keeps the later comparison with the folder from reporting
// the same page twice.
void checkSource(const QString& source, const QString& where, QStringList* listed)
{
    // Finds a space, a quote, a percent sign, a hash, a backslash or two dots in a row.
    // "loading.htm" passes, while "../loading.htm" and "my page.htm" fail.
    static const QRegularExpression unsafe(QStringLiteral("[ \"'%#\\\\]|\\.\\."));
    EXPECT_FALSE(unsafe.match(source).hasMatch()) << where.toStdString() << ": " << source.toStdString();
    const QuivraPaths::Reference r = QuivraPaths::resolveReference(kFolder, source);
    EXPECT_EQ(int(r.kind), int(QuivraPaths::Reference::Kind::File)) << where.toStdString();
    EXPECT_FALSE(r.text.isEmpty()) << where.toStdString() << ": no file " << source.toStdString();
    *listed << source;
}

TEST(ShippedHelp, EverySourceNamesAPageOfTheFolder)
{
    HelpContents toc;
    ASSERT_EQ(toc.load(kFolder + "/qvtoc.xml"), HelpContents::LoadResult::Ok);
    EXPECT_STREQ(toc.root().name(), "helpbook");
    QStringList listed;
    int chapters = 0;
    // Held in a std::function because the lambda calls itself for nested chapters, which it could
    // not do through an auto variable.
    std::function<void(const pugi::xml_node&, const QString&)> walk = [&](const pugi::xml_node& node, const QString& path) {
        for (const HelpContents::Entry& e : HelpContents::contentsChildren(node, path)) {
            EXPECT_FALSE(e.name.isEmpty()) << e.path.toStdString();
            if (e.kind == HelpContents::Entry::Kind::Chapter) {
                ++chapters;
                walk(e.node, e.path);
            } else {
                checkSource(e.source, e.path, &listed);
                // A pugixml attribute converts to true when it is present, so an empty key or desc
                // passes and a missing one fails.
                EXPECT_TRUE(e.node.attribute("key") && e.node.attribute("desc")) << e.path.toStdString();
            }
        }
    };
    walk(toc.root(), "helpbook");
    EXPECT_GE(chapters, 3);
    EXPECT_EQ(toc.chainFor("ZarnoUtility.htm"), QStringList{"Zarno Utility Help"});

    // Every page of the folder stands in the contents.
    for (const QString& page : QDir(kFolder).entryList({"*.htm"}, QDir::Files))
        EXPECT_TRUE(listed.contains(page)) << page.toStdString() << " is not in the contents";

    HelpContents index;
    ASSERT_EQ(index.load(kFolder + "/qvindex.xml"), HelpContents::LoadResult::Ok);
    EXPECT_STREQ(index.root().name(), "helpindex");
    const QList<HelpContents::Entry> topics = index.indexTopics();
    EXPECT_GE(topics.size(), 15);
    QStringList names;
    for (const HelpContents::Entry& t : topics) {
        // The index sources join the list only after the folder was compared with it. Done
        // earlier, a page missing from the contents could pass because the index names it.
        checkSource(t.source, t.path, &listed);
        names << t.name;
    }
    QStringList sorted = names;
    // Ignores case, so "folder" sorts before "Trace"; a plain comparison would put the capital
    // first.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted) << "the index is alphabetical";
}

// Each page of the contents under its name there, as the contents list shows it.
QMap<QString, QString> contentsNames()
{
    // A failed load gives an empty map, which the caller must check: googletest's ASSERT macros
    // cannot be used in a function that returns a value.
    HelpContents toc;
    QMap<QString, QString> names;
    if (toc.load(kFolder + "/qvtoc.xml") != HelpContents::LoadResult::Ok)
        return names;
    std::function<void(const pugi::xml_node&, const QString&)> walk = [&](const pugi::xml_node& node, const QString& path) {
        // Chapters are entered but not recorded. A page listed twice keeps the name met last,
        // since insert() replaces the value.
        for (const HelpContents::Entry& e : HelpContents::contentsChildren(node, path)) {
            if (e.kind == HelpContents::Entry::Kind::Chapter)
                walk(e.node, e.path);
            else
                names.insert(e.source, e.name);
        }
    };
    walk(toc.root(), "helpbook");
    return names;
}

TEST(ShippedHelp, EveryPageIsHeadedAndIndexedAsTheContentsNameIt)
{
    const QMap<QString, QString> names = contentsNames();
    ASSERT_FALSE(names.isEmpty());
    HelpContents index;
    ASSERT_EQ(index.load(kFolder + "/qvindex.xml"), HelpContents::LoadResult::Ok);
    QSet<QString> indexed;
    for (const HelpContents::Entry& t : index.indexTopics())
        indexed << t.source;

    // The lazy match stops at the first closing tag, and the option lets a heading run over
    // several lines. The opening tag must be written exactly so, without attributes.
    static const QRegularExpression heading(QStringLiteral("<h1>(.*?)</h1>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QByteArray bytes;
        // A page that cannot be read ends the whole test here, whereas a wrong title or a missing
        // index topic is reported and the loop goes on to the next page.
        ASSERT_TRUE(QuivraPaths::readFile(kFolder + "/" + it.key(), &bytes));
        const QString html = QString::fromUtf8(bytes);
        QTextDocument doc;
        doc.setHtml(html);
        EXPECT_EQ(doc.metaInformation(QTextDocument::DocumentTitle), it.value());
        const QRegularExpressionMatch h1 = heading.match(html);
        ASSERT_TRUE(h1.hasMatch());
        // simplified() evens out line breaks and runs of spaces, but the captured text is still
        // raw HTML: a tag or an entity inside the heading is compared as written.
        EXPECT_EQ(h1.captured(1).simplified(), it.value()) << "the heading reads as the contents entry";
        EXPECT_TRUE(indexed.contains(it.key())) << "no index topic leads to the page";
    }
}

TEST(ShippedHelp, PicturesAreShownAtTheirOwnSize)
{
    // The negated class also matches line breaks, so a tag split over several lines is captured
    // whole.
    static const QRegularExpression picture(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scaled(QStringLiteral("\\b(width|height)\\s*="), QRegularExpression::CaseInsensitiveOption);
    int pictures = 0;
    for (const QString& page : QDir(kFolder).entryList({"*.htm"}, QDir::Files)) {
        QByteArray bytes;
        ASSERT_TRUE(QuivraPaths::readFile(kFolder + "/" + page, &bytes));
        const QString html = QString::fromUtf8(bytes);
        for (QRegularExpressionMatchIterator it = picture.globalMatch(html); it.hasNext();) {
            const QString tag = it.next().captured(0);
            ++pictures;
            EXPECT_FALSE(scaled.match(tag).hasMatch()) << page.toStdString() << ": " << tag.toStdString();
        }
    }
    // A lower bound, so that the loop above cannot pass by finding no pictures at all.
    EXPECT_GE(pictures, 5);
    // Every picture of the folder is shown by some page.
    const QStringList files = QDir(kFolder + "/images").entryList({"*.png"}, QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        bool shown = false;
        for (const QString& page : QDir(kFolder).entryList({"*.htm"}, QDir::Files)) {
            QByteArray bytes;
            // The result needs no check, because the first loop has already required each of these
            // pages to be readable.
            QuivraPaths::readFile(kFolder + "/" + page, &bytes);
            shown = shown || bytes.contains(("images/" + file).toUtf8());
        }
        EXPECT_TRUE(shown) << file.toStdString() << " is on no page";
    }
}

TEST(ShippedHelp, EveryPageHasABodyAndItsLinksStayInside)
{
    // Takes pictures as well as links, with the target in group 1. Only values in double quotes
    // are seen, so the pages must quote them that way to be checked.
    static const QRegularExpression link(QStringLiteral("(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    const QStringList pages = QDir(kFolder).entryList({"*.htm"}, QDir::Files);
    ASSERT_GE(pages.size(), 10);
    int links = 0;
    for (const QString& page : pages) {
        const QString path = kFolder + "/" + page;
        QByteArray bytes;
        ASSERT_TRUE(QuivraPaths::readFile(path, &bytes)) << page.toStdString();
        const QString html = QString::fromUtf8(bytes);
        EXPECT_TRUE(html.contains("<body", Qt::CaseInsensitive)) << page.toStdString();
        QTextDocument doc;
        doc.setHtml(html);
        // Counts the text a reader would see, without tags and with runs of white space reduced to
        // one space.
        EXPECT_GT(doc.toPlainText().simplified().size(), 200) << page.toStdString() << " says next to nothing";
        EXPECT_FALSE(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty()) << page.toStdString();

        // Relative targets resolve against the page itself, so "images/a.png" becomes a file in
        // the images folder beside it.
        const QUrl base = QUrl::fromLocalFile(path);
        for (QRegularExpressionMatchIterator it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            ++links;
            const std::string where = page.toStdString() + ": " + target.toStdString();
            if (QuivraPaths::linkKind(target) == QuivraPaths::LinkKind::External)
                continue;
            EXPECT_EQ(int(QuivraPaths::linkKind(target)), int(QuivraPaths::LinkKind::Load)) << where;
            EXPECT_FALSE(target.contains("..")) << where;
            QUrl resolved = base.resolved(QUrl(target));
            // Only the file is checked: "loading.htm#steps" counts as loading.htm, and whether the
            // page has that anchor is not tested.
            resolved.setFragment(QString());
            EXPECT_TRUE(resolved.isLocalFile()) << where;
            EXPECT_FALSE(QuivraPaths::insideFolder(kFolder, resolved.toLocalFile()).isEmpty()) << where << " is missing or outside";
        }
    }
    EXPECT_GT(links, 50);
}

TEST(ShippedHelp, OpensInTheHelpWindowOnItsHomePage)
{
    RecordingDesktop desktop;
    Globals::appHelpFolder = kFolder;
    // The engine is reached through this global pointer, so the test has to create it before the
    // window opens and delete it at the end.
    QuivraGlobals::Quivra = new QuivraEngine;
    QuivraGlobals::Quivra->Run(QFileInfo(kFolder + "/ZarnoUtility.htm"));
    QuivraViewer* w = QuivraEngine::openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(desktop.cautions.isEmpty());
    // The list is read only after this flag has dropped, as the selection could otherwise be
    // looked at too early.
    EXPECT_TRUE(waitUntil([w] { return !w->IsQVLink(); }));
    EXPECT_EQ(w->HelpList()->selectedText(), "Zarno Utility Help");
    w->ListTOC(kFolder + "/loading.htm");
    EXPECT_EQ(w->HelpList()->selectedText(), "Sending Firmware to the Zarno");
    w->ListTOC(kFolder + "/load-failed.htm");
    EXPECT_EQ(w->HelpList()->selectedText(), "When a Firmware Load Fails");
    EXPECT_TRUE(w->HelpList()->expanded(2)); // Using the Utility, then Firmware below it
    w->close();
    // No event loop is running here to deliver deferred deletions, so they are flushed by hand
    // while the engine still exists. The window pointer must not be used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete QuivraGlobals::Quivra;
    // Cleared so that no later test in the process finds a pointer to the deleted engine.
    QuivraGlobals::Quivra = nullptr;
    EXPECT_TRUE(desktop.cautions.isEmpty());
}

} // namespace
