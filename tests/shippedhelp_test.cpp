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
#include <QRegularExpression>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help");

void checkSource(const QString& source, const QString& where, QStringList* listed)
{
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
    std::function<void(const pugi::xml_node&, const QString&)> walk = [&](const pugi::xml_node& node, const QString& path) {
        for (const HelpContents::Entry& e : HelpContents::contentsChildren(node, path)) {
            EXPECT_FALSE(e.name.isEmpty()) << e.path.toStdString();
            if (e.kind == HelpContents::Entry::Kind::Chapter) {
                ++chapters;
                walk(e.node, e.path);
            } else {
                checkSource(e.source, e.path, &listed);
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
        checkSource(t.source, t.path, &listed);
        names << t.name;
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted) << "the index is alphabetical";
}

TEST(ShippedHelp, EveryPageHasABodyAndItsLinksStayInside)
{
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
        EXPECT_GT(doc.toPlainText().simplified().size(), 200) << page.toStdString() << " says next to nothing";
        EXPECT_FALSE(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty()) << page.toStdString();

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
    QuivraGlobals::Quivra = new QuivraEngine;
    QuivraGlobals::Quivra->Run(QFileInfo(kFolder + "/ZarnoUtility.htm"));
    QuivraViewer* w = QuivraEngine::openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(desktop.cautions.isEmpty());
    EXPECT_TRUE(waitUntil([w] { return !w->IsQVLink(); }));
    EXPECT_EQ(w->HelpList()->selectedText(), "Zarno Utility Help");
    w->ListTOC(kFolder + "/loading.htm");
    EXPECT_EQ(w->HelpList()->selectedText(), "Sending Firmware to the Zarno");
    EXPECT_TRUE(w->HelpList()->expanded(2)); // Using the Utility, then Firmware below it
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete QuivraGlobals::Quivra;
    QuivraGlobals::Quivra = nullptr;
    EXPECT_TRUE(desktop.cautions.isEmpty());
}

} // namespace
