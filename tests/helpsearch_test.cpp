/*
 * Exercises the help search against a small help folder that the fixture writes afresh into a
 * temporary directory for each of its tests. A contents file is loaded into a flat list of topics,
 * which goes to a HelpSearch with the folder, a keyword and a full-text flag. The search then runs
 * in one go or in steps, and its rows and its count of pages read are checked. Two helpers reach
 * files through the path rules alone, so a refusal can be checked apart from the search. The last
 * test leaves the fixture and searches the help folder of the source tree.
 */
#include "help/HelpSearch.h"
#include "help/QuivraPaths.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

// GoogleTest finds this printer by argument-dependent lookup, so it stands beside the type in the
// global namespace and not in the unnamed one below. It makes a failed comparison of result lists
// show readable rows.
void PrintTo(const HelpSearchResult& r, std::ostream* os)
{
    *os << '{' << r.name.toStdString() << ", " << r.source.toStdString() << ", " << r.keyword.toStdString() << '}';
}

namespace {

// The topics of a help folder's contents file, read the way the window reads them.
QList<HelpTopic> topicsOf(const QString& folder, HelpContents::LoadResult* result = nullptr)
{
    HelpContents toc;
    const HelpContents::LoadResult r = toc.load(QuivraPaths::childFile(folder, "qvtoc.xml"));
    // The load result is handed out only on request; a failed load still goes on to return the
    // topic list, which ContentsFileErrors expects to be empty.
    if (result)
        *result = r;
    return toc.pageTopics();
}

// The bytes the search reads for a page reference, or nothing.
std::optional<QByteArray> readPage(const QString& folder, const QString& source)
{
    // Resolving and reading are separate steps here. External links, anchors and script links stop
    // at the kind check, and a file reference with an empty text counts as unreadable.
    const QuivraPaths::Reference r = QuivraPaths::resolveReference(folder, source);
    QByteArray bytes;
    if (r.kind != QuivraPaths::Reference::Kind::File || r.text.isEmpty() || !QuivraPaths::readFile(r.text, &bytes))
        return std::nullopt;
    return bytes;
}

// The bytes of a file given by its path, under the same rules, or nothing.
std::optional<QByteArray> readPath(const QString& folder, const QString& path)
{
    // An empty result means the path was refused, so nothing is opened. Unlike a page reference, a
    // path may hold ".." as long as it ends up inside the folder.
    const QString file = QuivraPaths::insideFolder(folder, path);
    QByteArray bytes;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &bytes))
        return std::nullopt;
    return bytes;
}

// The title goes into the head, outside the searched body, which lets a test put a word where it
// must not be found. Both texts go into one arg call, so a "%1" or "%2" inside them would not be
// replaced in turn.
QString page(const char* body, const char* title = "A page")
{
    return QStringLiteral("<html><head><title>%1</title></head>\n<body>%2</body></html>\n")
        .arg(QString::fromUtf8(title), QString::fromUtf8(body));
}

// A small help folder: the contents file and the pages the cases below need.
class HelpSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no case works on a
        // directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath("Help");
        put("qvtoc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <chapter name="Printing chapter" source="chapter.htm">
    <page name="Printing" source="printing.htm" key="paper" desc="How to print"/>
    <chapter name="Nested">
      <page name="Blueprints" source="sub/blue.htm"/>
    </chapter>
  </chapter>
  <page name="Device" source="device.htm" key="usb, hid" desc="The device"/>
  <page name="Body only" source="body.htm"/>
  <page name="Body only" source="body.htm"/>
  <Page name="Capital" source="capital.htm"/>
  <page name="Web" source="http://www.brontel.example/manual"/>
  <page name="Mail" source="mailto:help@brontel.example"/>
  <page name="Anchor" source="#top"/>
  <page name="Script" source="QVScript:run"/>
  <page name="Missing" source="missing.htm"/>
  <page name="No source"/>
  <page name="Blank name" source="my%20page.htm"/>
  <page name="Ampersand" source="a%26b.htm"/>
</helpbook>
)");
        put("printing.htm", page("Paper and toner"));
        put("sub/blue.htm", page("Plans"));
        put("device.htm", page("The <b>Zarno</b> device is found on USB. caf&eacute; 1.2 (a)"));
        put("body.htm", page("A word only in the body: glockenspiel. <img alt=\"attrword\">",
                             "headword"));
        // This page holds the same word as body.htm, but its entry is spelled "Page" with a
        // capital. A search for the word must therefore give the two "Body only" rows and no third
        // one.
        put("capital.htm", page("glockenspiel"));
        put("chapter.htm", page("chapterword"));
        put("my page.htm", page("blank named page: xylophone"));
        put("a&b.htm", page("ampersand page: xylophone"));
    }

    void put(const QString& name, const QString& content)
    {
        writeFile(folder + "/" + name, content.toUtf8());
    }

    QList<HelpTopic> topics()
    {
        // Starts as a failure value, so a load that reports nothing cannot pass for a good one.
        // The check is an EXPECT because the fatal ASSERT forms need a function returning void.
        HelpContents::LoadResult result = HelpContents::LoadResult::Missing;
        const QList<HelpTopic> t = topicsOf(folder, &result);
        EXPECT_EQ(result, HelpContents::LoadResult::Ok);
        return t;
    }

    // Runs a whole search and gives the row names in result order, duplicates kept, so callers can
    // check order and repeats with one comparison. On the way it checks that each row carries the
    // keyword exactly as passed.
    QStringList names(const QString& keyword, bool fullText = true)
    {
        HelpSearch search(topics(), folder, keyword, fullText);
        search.run();
        QStringList out;
        for (const HelpSearchResult& r : search.results()) {
            EXPECT_EQ(r.keyword, keyword);
            out << r.name;
        }
        return out;
    }

    // Removes the directory when the fixture is destroyed, so a test may overwrite pages or the
    // contents file without affecting the next one.
    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(HelpSearchTest, ReadsEveryPageOfTheContentsInDocumentOrder)
{
    const QList<HelpTopic> t = topics();
    // The thirteen are the lower-case page entries at any depth. Chapters and the capital "Page"
    // do not count, while the repeated "Body only" counts twice and the page without a source
    // keeps its place with an empty one.
    ASSERT_EQ(t.size(), 13);
    EXPECT_EQ(t[0].name, "Printing");
    EXPECT_EQ(t[0].source, "printing.htm");
    EXPECT_EQ(t[0].key, "paper");
    EXPECT_EQ(t[0].desc, "How to print");
    EXPECT_EQ(t[1].name, "Blueprints");
    EXPECT_EQ(t[1].key, "");
    EXPECT_EQ(t[2].name, "Device");
    EXPECT_EQ(t[10].name, "No source");
    EXPECT_EQ(t[10].source, "");
    for (const HelpTopic& topic : t)
        EXPECT_NE(topic.name, "Capital");
}

TEST_F(HelpSearchTest, ListsTheMatchingPagesInContentsOrder)
{
    // Each row names the full expected list, so an extra match fails as surely as a missing one.
    // For example, ".*" would match everything as a pattern but must find nothing, and "top"
    // occurs only in a source, which is not searched.
    struct Case {
        const char* keyword;
        QStringList rows;
    } const cases[] = {
        {"print", {"Printing", "Blueprints"}},            // names, substring, any case
        {"PAPER", {"Printing"}},                          // key
        {"the device", {"Device"}},                       // desc
        {"found on usb", {"Device"}},                     // page text, the tags gone
        {"glockenspiel", {"Body only", "Body only"}},     // body text; a page listed twice
        {"attrword", {}},                                 // inside a tag
        {"<b>zarno", {}},                                 // tags are not text
        {"headword", {}},                                 // before the body
        {"chapterword", {}},                              // chapters are not searched
        {"chapter", {}},
        {"web", {"Web"}},                                 // external: name only
        {"brontel", {}},
        {"anchor", {"Anchor"}},
        {"top", {}},
        {"run", {}},                                      // script link
        {"missing", {"Missing"}},
        {"source", {"No source"}},
        {"xylophone", {"Blank name", "Ampersand"}},       // %20 and %26 decoded
        {"CAFÉ", {"Device"}},                             // references decoded, any case
        {"1.2 (a)", {"Device"}},                          // literal text
        {".*", {}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(names(QString::fromUtf8(c.keyword)), c.rows);
    }
}

TEST_F(HelpSearchTest, ResultRowsHoldNameSourceAndKeyword)
{
    // "Print" differs in case from the "print" inside "Blueprints", yet the rows must hold the
    // keyword as typed and the source as written in the contents file.
    HelpSearch search(topics(), folder, "Print");
    search.run();
    const QList<HelpSearchResult> expected = {
        {"Printing", "printing.htm", "Print"},
        {"Blueprints", "sub/blue.htm", "Print"},
    };
    EXPECT_EQ(search.results(), expected);
}

TEST_F(HelpSearchTest, PageTextIsSearchedOnlyWhenAskedAndOnlyWhenAttributesMiss)
{
    // With the full-text flag off, a word that stands only in page bodies finds nothing. The two
    // searches below leave the flag out and do read pages, so full text is the default.
    EXPECT_EQ(names("glockenspiel", false), QStringList{});

    HelpSearch byKey(topics(), folder, "hid");
    // The step size is a budget of pages; 1000 is far above the 13 topics, so one call must finish
    // the search.
    byKey.step(1000);
    EXPECT_TRUE(byKey.atEnd());
    // Every topic but Device was read from disk where it names a readable page.
    EXPECT_EQ(byKey.results().size(), 1);
    EXPECT_EQ(byKey.pagesRead(), 6); // printing, blue, body twice, my page, a&b

    // "Printing" has no "e" but matches through its key "paper", so its page is not read. Mail,
    // Anchor, Script and Missing miss too, but lead to no readable file and leave the count at 2.
    HelpSearch byName(topics(), folder, "e"); // only the two "Body only" rows miss by name
    byName.run();
    EXPECT_EQ(byName.pagesRead(), 2);
}

TEST_F(HelpSearchTest, BlankAndHiddenKeywords)
{
    // One or two blanks are refused but three are searched for. The credits phrase matches in any
    // case, but only as the whole text: a blank before or after it makes it an ordinary search.
    struct Case {
        const char* text;
        HelpSearch::Request request;
    } const cases[] = {
        {"", HelpSearch::Request::Refused},
        {" ", HelpSearch::Request::Refused},
        {"  ", HelpSearch::Request::Refused},
        {"   ", HelpSearch::Request::Search},
        {"cfywpg vjorciu", HelpSearch::Request::Credits},
        {"CFYWPG VJORCIU", HelpSearch::Request::Credits},
        {"CfYwPg vJoRcIu", HelpSearch::Request::Credits},
        {" cfywpg vjorciu", HelpSearch::Request::Search},
        {"cfywpg vjorciu ", HelpSearch::Request::Search},
        {"cfywpg", HelpSearch::Request::Search},
        {"device", HelpSearch::Request::Search},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HelpSearch::classify(QString::fromUtf8(c.text)), c.request);
    }
    EXPECT_EQ(HelpSearch::kBlankKeywordText,
              "Please enter a keyword or phrase that you wish to search for.");
    EXPECT_EQ(HelpSearch::kNoMatchText, "Sorry, No Matches Were Found.");

    // The search itself lists nothing for an empty keyword and reads nothing.
    HelpSearch empty(topics(), folder, "");
    // An empty keyword puts the search at its end before any step, although there are 13 topics to
    // go through.
    EXPECT_TRUE(empty.atEnd());
    empty.run();
    EXPECT_TRUE(empty.results().isEmpty());
    EXPECT_EQ(empty.pagesRead(), 0);

    // Three blanks are text like any other: tags turned to blanks make them here.
    put("blanks.htm", page("x<b> </b>y"));
    // In "x<b> </b>y" each tag becomes one blank around the one already there, which makes three.
    // In the device page a tag meets a single blank on each side of the bold word, which makes
    // two, so that page must not match.
    const QList<HelpTopic> one = {{"Blanks", "blanks.htm", "", ""}, {"Device", "device.htm", "", ""}};
    HelpSearch blanks(one, folder, "   ");
    blanks.run();
    ASSERT_EQ(blanks.results().size(), 1);
    EXPECT_EQ(blanks.results()[0].name, "Blanks");
}

TEST_F(HelpSearchTest, ReadsOnlyRegularFilesInsideTheHelpFolder)
{
    const QString outside = dir.filePath("outside.htm");
    writeFile(outside, page("secretword").toUtf8());
    put("sub/inner.htm", page("secretword"));
    ASSERT_TRUE(QFile::link(outside, folder + "/link.htm"));
    ASSERT_TRUE(QFile::link(folder + "/sub/inner.htm", folder + "/goodlink.htm"));
    ASSERT_TRUE(QFile::link("sub", folder + "/linkdir"));     // a folder link that stays inside
    ASSERT_TRUE(QFile::link(dir.path(), folder + "/outdir")); // one that leads outside
    ASSERT_TRUE(QDir(folder).mkpath("folder.htm"));
    // Opening a pipe for reading normally waits for a writer, and none comes here. Code that
    // opened it like a plain file could hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/fifo.htm").constData(), 0600), 0);
    // The word stands at the front and blanks fill the rest, so size alone decides: this file is
    // one byte over MaxFileSize, and the next is exactly at it.
    QByteArray big = page("secretword").toUtf8();
    big += QByteArray(QuivraPaths::MaxFileSize + 1 - big.size(), ' ');
    writeFile(folder + "/big.htm", big);
    QByteArray limit = page("secretword").toUtf8();
    limit += QByteArray(QuivraPaths::MaxFileSize - limit.size(), ' ');
    writeFile(folder + "/limit.htm", limit);
    // A second name for the help folder itself, used below to check that the folder may be reached
    // through a link while links leading out of it stay refused.
    const QString linkedFolder = dir.filePath("linked");
    ASSERT_TRUE(QFile::link(folder, linkedFolder));

    struct Case {
        QString source;
        bool found;
    } const cases[] = {
        {"sub/inner.htm", true},
        {"goodlink.htm", true},        // a link that stays inside
        {"linkdir/inner.htm", true},
        {"outdir/outside.htm", false},
        {"sub%2Finner.htm", false},     // only %20 and %26 are decoded
        {"sub/inner%2Ehtm", false},
        {"limit.htm", true},           // exactly the limit
        {"../outside.htm", false},
        {"sub/../../outside.htm", false},
        {"sub/../sub/inner.htm", false},
        {"./sub/inner.htm", false},
        {"sub//inner.htm", false},
        {outside, false},              // absolute
        {folder + "/sub/inner.htm", false},
        {"link.htm", false},           // a link that leads outside
        {"folder.htm", false},
        {"fifo.htm", false},
        {"big.htm", false},
        {"sub/inner.htm#part", false}, // the fragment is part of the name
        {"SUB/INNER.HTM", false},      // names keep their case
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // With no topics given, the page check is called directly on the source. The page count
        // must stay 0 for a refused file, so it counts successful reads and not attempts.
        HelpSearch page({}, folder, "secretword");
        EXPECT_EQ(page.SearchPage(c.source), c.found);
        EXPECT_EQ(page.pagesRead(), c.found ? 1 : 0);
        // The topic name "x" and its empty key and description cannot match, so a row here can
        // come from the page text alone.
        HelpSearch search({{"x", c.source, "", ""}}, folder, "secretword");
        search.run();
        EXPECT_EQ(search.results().size(), c.found ? 1 : 0);
        const std::optional<QByteArray> bytes = readPage(folder, c.source);
        EXPECT_EQ(bytes.has_value(), c.found);

        // The one-step read gives the same bytes however the folder is written:
        // through a link, with a "." or ".." on the way, with a closing "/".
        for (const QString& spelling : {folder, linkedFolder, folder + "/", dir.path() + "/./Help",
                                        folder + "/sub/../../Help"}) {
            SCOPED_TRACE(spelling.toStdString());
            // A refused read must leave the caller's buffer as it was. The marker text shows this,
            // since value_or falls back to the same marker when readPage gave nothing.
            QByteArray content = "untouched";
            EXPECT_EQ(QuivraPaths::readReferencedFile(spelling, c.source, &content), c.found);
            EXPECT_EQ(content, bytes.value_or("untouched"));
        }
    }

    // Files given by path: the same rules once the path is resolved.
    struct PathCase {
        QString path;
        bool read;
    } const paths[] = {
        {folder + "/sub/inner.htm", true},
        {folder + "/sub/../sub/inner.htm", true}, // a path, not a page reference
        {folder + "/goodlink.htm", true},
        {folder + "/limit.htm", true},
        {folder + "/link.htm", false},
        {folder + "/../outside.htm", false},
        {outside, false},
        {folder + "/folder.htm", false},
        {folder + "/fifo.htm", false},
        {folder + "/big.htm", false},
        {folder + "/missing.htm", false},
        {folder, false},
    };
    // Differs from the reference cases in that absolute paths and ".." are accepted. What counts
    // is where the path leads: "sub/../sub/inner.htm" under the folder is read, while link.htm,
    // which points outside, is not.
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<QByteArray> bytes = readPath(folder, c.path);
        EXPECT_EQ(bytes.has_value(), c.read);
        if (bytes) {
            EXPECT_TRUE(bytes->contains("secretword"));
        }
    }
}

TEST_F(HelpSearchTest, SteppedSearchGivesTheOneShotRows)
{
    // Enough topics that every step size below splits the run differently.
    QList<HelpTopic> many;
    // Five copies give 65 topics. "glockenspiel" misses the attributes of every one and reads 7
    // pages per copy, 35 in all, so steps of 1, 2, 3 and 7 pages stop at different places.
    for (int i = 0; i < 5; ++i)
        many += topics();
    for (const char* keyword : {"glockenspiel", "print", "xylophone", "e", "nothing"}) {
        HelpSearch oneShot(many, folder, keyword);
        oneShot.run();
        for (int pages : {1, 2, 3, 7, 1000}) {
            SCOPED_TRACE(std::string(keyword) + " in steps of " + std::to_string(pages));
            HelpSearch stepped(many, folder, keyword);
            int steps = 0;
            int lastRead = 0;
            // step returns true while work remains, so the body does not run for the call that
            // finishes. The difference in pages read shows that each of the other steps kept to
            // its budget.
            while (stepped.step(pages)) {
                ++steps;
                EXPECT_LE(stepped.pagesRead() - lastRead, pages);
                lastRead = stepped.pagesRead();
                // Ends the test if the search stops advancing; even one page per step needs far
                // fewer calls than this.
                ASSERT_LT(steps, 10000);
            }
            EXPECT_TRUE(stepped.atEnd());
            EXPECT_EQ(stepped.processed(), stepped.total());
            EXPECT_EQ(stepped.results(), oneShot.results());
            EXPECT_EQ(stepped.pagesRead(), oneShot.pagesRead());
        }
    }
}

TEST_F(HelpSearchTest, ContentsFileErrors)
{
    // Starts as Ok so that the missing file has to change it. Each later load also expects a value
    // other than the one left before it, so a result that was not written would show.
    HelpContents::LoadResult result = HelpContents::LoadResult::Ok;
    EXPECT_TRUE(topicsOf(dir.filePath("nowhere"), &result).isEmpty());
    EXPECT_EQ(result, HelpContents::LoadResult::Missing);

    // The page element is still open when helpbook closes, so the XML is not well formed. The list
    // must be empty, without the page that came before the error.
    put("qvtoc.xml", "<helpbook><page name=\"a\"></helpbook>");
    EXPECT_TRUE(topicsOf(folder, &result).isEmpty());
    EXPECT_EQ(result, HelpContents::LoadResult::BadXml);

    // Pages inside chapters, attributes absent or present.
    put("qvtoc.xml", "<helpbook><chapter name=\"c\"><page name=\"p\" desc=\"d\"/></chapter></helpbook>");
    const QList<HelpTopic> t = topicsOf(folder, &result);
    EXPECT_EQ(result, HelpContents::LoadResult::Ok);
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].name, "p");
    EXPECT_EQ(t[0].desc, "d");
}

TEST(HelpSearchShipped, EveryShippedPageIsFoundByItsName)
{
    const QString folder = QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help");
    // Without a contents file there is nothing to check, so the test is reported as skipped, not
    // failed. Once the file exists, a bad load or an empty topic list is a failure.
    if (!QFile::exists(folder + "/qvtoc.xml"))
        GTEST_SKIP() << "the help folder holds no contents file yet";
    HelpContents::LoadResult result = HelpContents::LoadResult::Missing;
    const QList<HelpTopic> topics = topicsOf(folder, &result);
    ASSERT_EQ(result, HelpContents::LoadResult::Ok);
    ASSERT_FALSE(topics.isEmpty());
    for (const HelpTopic& t : topics) {
        SCOPED_TRACE(t.name.toStdString());
        // Stricter than the search itself: each topic must lead to a readable file inside the
        // folder, so an external link or a page without a source in the shipped contents would
        // fail here.
        EXPECT_TRUE(readPage(folder, t.source).has_value());
        HelpSearch search(topics, folder, t.name);
        search.run();
        // Other topics may mention the same name in their text or share it, so extra rows are
        // allowed. Name and source must agree in one row for the topic to count as listed.
        bool listed = false;
        for (const HelpSearchResult& r : search.results())
            listed = listed || (r.name == t.name && r.source == t.source);
        EXPECT_TRUE(listed);
    }
}
