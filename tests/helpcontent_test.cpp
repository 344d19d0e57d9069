// The help's content logic without a window: references, links, paths, file kinds, the
// contents and index files, the history and the keyword highlighting.
#include "help/HelpContents.h"
#include "help/HelpHighlight.h"
#include "help/HelpHistory.h"
#include "help/QuivraPaths.h"
#include "support/HelpFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Kind = QuivraPaths::Reference::Kind;

// Runs each reference through resolveReference() and checks both its kind and its text. A
// reference that names no usable file is still of the kind File, with an empty text.
TEST(HelpReferences, EveryRuleOfTheResolution)
{
    HelpFixture help;
    // One byte above the limit, the smallest file that has to be turned down.
    writeFile(help.file("big.htm"), QByteArray(QuivraPaths::MaxFileSize + 1, 'x'));
    // The resolved paths are canonical, so the expected ones must start from the canonical folder
    // too. A temporary folder reached through a symbolic link would otherwise fail every file row.
    const QString root = QFileInfo(help.folder()).canonicalFilePath();
    struct Row {
        const char* name;
        QString reference;
        Kind kind;
        QString text; // file: relative to the folder ("" missing); else the exact text
    };
    // The web, ftp and mail prefixes count at the very start of a reference and in any case, and
    // the link is passed on undecoded. Script text is decoded instead: %20 becomes a blank and %26
    // an ampersand. In the script quote row single quotes turn into double ones, and the text ends
    // where a second prefix begins.
    const Row rows[] = {
        {"anchor", "#top", Kind::Anchor, ""},
        {"web link unchanged", "http://example.com/a%20b", Kind::External, "http://example.com/a%20b"},
        {"web link in capitals", "HTTP://EXAMPLE.COM/", Kind::External, "HTTP://EXAMPLE.COM/"},
        {"ftp link", "ftp://example.com/pub", Kind::External, "ftp://example.com/pub"},
        {"mail link", "mailto:help@example.com", Kind::External, "mailto:help@example.com"},
        {"mail prefix further in", "notes/mailto:x", Kind::File, ""},
        {"blank keeps a web link from the desktop", "see http://example.com", Kind::File, ""},
        {"other scheme refused", "file:///etc/passwd", Kind::Refused, ""},
        {"web prefix only inside refused", "javascript:open('http://a')", Kind::Refused, ""},
        {"script link holding :// refused", "QVScript:http://example.com", Kind::Refused, ""},
        {"script text decoded", "QVScript:Open%20Log%26Close", Kind::Script, "Open Log&Close"},
        {"script quote", "QVScript:say('hi')QVScript:rest", Kind::Script, "say(\"hi\")"},
        {"file", "intro.htm", Kind::File, "intro.htm"},
        {"file in a sub-folder with a blank", "tools/first%20steps.htm", Kind::File, "tools/first steps.htm"},
        {"fragment is part of the name", "intro.htm#top", Kind::File, ""},
        {"missing file", "nothere.htm", Kind::File, ""},
        {"parent field", "../outside.htm", Kind::File, ""},
        {"parent field inside", "tools/../intro.htm", Kind::File, ""},
        {"dot field", "./intro.htm", Kind::File, ""},
        {"absolute path", "/etc/passwd", Kind::File, ""},
        {"empty field", "tools//deep.htm", Kind::File, ""},
        {"link leading outside", "link-out.htm", Kind::File, ""},
        {"folder", "tools", Kind::File, ""},
        {"file above the size limit", "big.htm", Kind::File, ""},
    };
    for (const Row& row : rows) {
        const QuivraPaths::Reference r = QuivraPaths::resolveReference(help.folder(), row.reference);
        // The kinds are compared as numbers, which GoogleTest can print in a readable form.
        EXPECT_EQ(int(r.kind), int(row.kind)) << row.name;
        if (row.kind == Kind::File) {
            // An empty expected text means that no file was found; a row with a path gets the root
            // put in front.
            EXPECT_EQ(r.text, row.text.isEmpty() ? QString() : root + "/" + row.text) << row.name;
        } else if (row.kind != Kind::Refused) {
            // Refused rows are checked for their kind alone.
            EXPECT_EQ(r.text, row.text) << row.name;
        }
    }
}

// These are complete addresses as a view hands them over, not references as written in a page, so
// a local page arrives as a file: address and is to be loaded.
TEST(HelpReferences, LinksFollowedInTheView)
{
    using L = QuivraPaths::LinkKind;
    // The pairs show that position decides: a web prefix further inside an address gets it
    // refused, while "mailto:" inside a file's path leaves it an ordinary page.
    const struct {
        QString url;
        L kind;
    } rows[] = {
        {"http://example.com/", L::External},
        {"HTTPS://example.com/x", L::External},
        {"ftp://example.com/", L::External},
        {"mailto:a@example.com", L::External},
        {"file:///h/x.htm?http://evil.example/", L::Refused},
        {"javascript:go('https://a')", L::Refused},
        {"QVScript:Open", L::Script},
        {"file:///h/mailto:x.htm", L::Load},
        {"file:///h/intro.htm", L::Load},
    };
    for (const auto& row : rows)
        EXPECT_EQ(int(QuivraPaths::linkKind(row.url)), int(row.kind)) << row.url.toStdString();
    // The text begins after the prefix, so the "x " before it is dropped, and the rest is decoded.
    EXPECT_EQ(QuivraPaths::scriptText("x QVScript:Open%20Log%26Close"), "Open Log&Close");
}

TEST(HelpPaths, RelativePathsComeFromTheCanonicalPaths)
{
    HelpFixture help;
    // Its folder is there to catch a search for the help folder's name inside the path, which
    // could cut at the wrong place.
    writeFile(help.file("Help/inner.htm"), "<html><body>x</body></html>");
    EXPECT_EQ(QuivraPaths::relativePath(help.folder(), help.file("intro.htm")), "intro.htm");
    // A slash at the end of the folder must not change the result.
    EXPECT_EQ(QuivraPaths::relativePath(help.folder() + "/", help.file("tools/deep.htm")), "tools/deep.htm");
    // A folder inside named like the help folder stays in the path.
    EXPECT_EQ(QuivraPaths::relativePath(help.folder(), help.file("Help/inner.htm")), "Help/inner.htm");
    // The path is reduced to its canonical form here, so a parent field that stays inside is
    // accepted. resolveReference() turns the same field down when it stands in a reference.
    EXPECT_EQ(QuivraPaths::relativePath(help.folder(), help.file("tools/../intro.htm")), "intro.htm");
    // Empty stands for "not a file below the folder", which covers a file outside as well as the
    // folder itself.
    EXPECT_EQ(QuivraPaths::relativePath(help.folder(), help.outside()), "");
    EXPECT_EQ(QuivraPaths::relativePath(help.folder(), help.folder()), "");
}

TEST(HelpPaths, CompletedLinksAreDecodedAndFragmentsNameNoFile)
{
    EXPECT_EQ(QuivraPaths::completedFile("file:///h/first%20steps.htm"), "/h/first steps.htm");
    // The fragment is not cut off to get at the file; an address with one yields no file at all,
    // just like a web address.
    EXPECT_EQ(QuivraPaths::completedFile("file:///h/intro.htm#top"), "");
    EXPECT_EQ(QuivraPaths::completedFile("http://example.com/"), "");
}

TEST(HelpPaths, FileKindsByName)
{
    using F = QuivraPaths::FileKind;
    // The ending is compared without regard to case. A page with a second ending before .htm takes
    // its kind from that inner one: photo.jpg.htm is a picture and list.txt.htm is text, though
    // both are pages by their last ending.
    const struct {
        QString name;
        F kind;
    } rows[] = {
        {"Readme.TXT", F::Text},   {"diagram.PNG", F::Picture}, {"photo.jpeg", F::Picture},
        {"intro.swf", F::Movie},   {"song.wav", F::Sound},      {"page.html", F::Page},
        {"page.HTM", F::Page},     {"photo.jpg.htm", F::Picture}, {"list.txt.htm", F::Text},
        {"manual.pdf", F::Other},
    };
    for (const auto& row : rows)
        EXPECT_EQ(int(QuivraPaths::fileKind(row.name)), int(row.kind)) << row.name.toStdString();
}

TEST(HelpPaths, OnlyRegularFilesWithinTheSizeLimitAreRead)
{
    HelpFixture help;
    QByteArray content;
    // The readable file comes first, to show that the refusals below come from the files and not
    // from the function failing in general.
    EXPECT_TRUE(QuivraPaths::readFile(help.file("intro.htm"), &content));
    EXPECT_TRUE(content.contains("Welcome"));
    writeFile(help.file("big.htm"), QByteArray(QuivraPaths::MaxFileSize + 1, 'x'));
    EXPECT_FALSE(QuivraPaths::readFile(help.file("big.htm"), &content));
    // A folder exists and has a name like any other, but is not a regular file.
    EXPECT_FALSE(QuivraPaths::readFile(help.file("tools"), &content));
    EXPECT_FALSE(QuivraPaths::readFile(help.file("none.htm"), &content));
    // The link itself lies in the folder, but its target does not, and the target is what counts.
    EXPECT_EQ(QuivraPaths::insideFolder(help.folder(), help.file("link-out.htm")), "");
    EXPECT_NE(QuivraPaths::insideFolder(help.folder(), help.file("intro.htm")), "");
}

// Turns each entry into one line, kind|name|path|source, so that a whole list can be compared at
// once and a mismatch prints as text. An entry without a source ends in a bare "|".
QStringList describe(const QList<HelpContents::Entry>& entries)
{
    QStringList out;
    for (const auto& e : entries) {
        const char* kind = e.kind == HelpContents::Entry::Kind::Chapter ? "chapter"
            : e.kind == HelpContents::Entry::Kind::Page                ? "page"
                                                                        : "topic";
        // All four values go in with a single arg() call. Chained calls would search the text
        // already put in, and the %20 in a source such as tools/first%20steps.htm would be taken
        // for a place marker.
        out << QString("%1|%2|%3|%4").arg(kind, e.name, e.path, e.source);
    }
    return out;
}

TEST(HelpContentsFile, ListsChaptersAndPagesWithTheirPaths)
{
    HelpFixture help;
    HelpContents toc;
    ASSERT_EQ(toc.load(help.file("qvtoc.xml")), HelpContents::LoadResult::Ok);
    // The caller passes the path of the parent, and each child's path is built on it. Chapters and
    // pages are numbered separately from 1, so the first page is page[1] although a chapter stands
    // before it.
    const auto top = HelpContents::contentsChildren(toc.root(), "helpbook");
    EXPECT_EQ(describe(top), (QStringList{
                                 "chapter|Getting Started|helpbook/chapter[1]|",
                                 "page|Home|helpbook/page[1]|home.htm",
                                 "chapter|Reference|helpbook/chapter[2]|",
                                 "chapter|Reference|helpbook/chapter[3]|",
                                 "chapter|Empty|helpbook/chapter[4]|",
                             }));
    // The comment and the foreign element list nothing and shift no number; "Page" counts.
    const auto first = HelpContents::contentsChildren(top[0].node, top[0].path);
    // The slash in the name "Tools/Extras" does no harm, since a path is made of element names and
    // numbers and not of titles.
    EXPECT_EQ(describe(first), (QStringList{"page|Welcome|helpbook/chapter[1]/page[1]|intro.htm",
                                            "chapter|Tools/Extras|helpbook/chapter[1]/chapter[1]|"}));
    // Going one level down takes both the node and the path of the entry above; the function reads
    // one level at a time.
    const auto tools = HelpContents::contentsChildren(first[1].node, first[1].path);
    EXPECT_EQ(describe(tools),
              (QStringList{"page|First Steps|helpbook/chapter[1]/chapter[1]/page[1]|tools/first steps.htm",
                           "page|Deep|helpbook/chapter[1]/chapter[1]/page[2]|tools/deep.htm"}));
    const auto reference = HelpContents::contentsChildren(top[2].node, top[2].path);
    // Asserted, because the lines below read index 4 and must not run on a shorter list.
    ASSERT_EQ(reference.size(), 5);
    EXPECT_EQ(reference[4].name, "No Source");
    EXPECT_EQ(reference[4].source, "");
    // A chapter without pages is listed by its parent and gives an empty list of its own.
    EXPECT_TRUE(HelpContents::contentsChildren(top[4].node, top[4].path).isEmpty());
}

TEST(HelpContentsFile, IndexListsOnlyTheRootsTopics)
{
    HelpFixture help;
    HelpContents index;
    ASSERT_EQ(index.load(help.file("qvindex.xml")), HelpContents::LoadResult::Ok);
    // The numbers rise down the list, so the topics keep their order in the file. A source is kept
    // as it stands, with its %20 still in it, and may be a web address.
    EXPECT_EQ(describe(index.indexTopics()), (QStringList{
                                                 "topic|Abacus|helpindex/topic[1]|intro.htm",
                                                 "topic|about|helpindex/topic[2]|tools/first%20steps.htm",
                                                 "topic|Above|helpindex/topic[3]|tools/deep.htm",
                                                 "topic|Web link|helpindex/topic[4]|https://example.com/",
                                             }));
}

TEST(HelpContentsFile, FindsThePageOfARelativePath)
{
    HelpFixture help;
    // Two pages share the source x.htm, one inside a chapter and one after it, and a third has an
    // apostrophe in its source.
    writeFile(help.file("dup.xml"), R"(<helpbook><chapter name="A"><page name="First" source="x.htm"/></chapter>
        <page name="Again" source="x.htm"/><page name="Quote" source="it's.htm"/></helpbook>)");
    HelpContents toc;
    ASSERT_EQ(toc.load(help.file("qvtoc.xml")), HelpContents::LoadResult::Ok);
    // The chain runs from the outermost chapter down to the page, by name. The names stay separate
    // list items, so the slash in "Tools/Extras" splits nothing.
    EXPECT_EQ(toc.chainFor("tools/first steps.htm"), (QStringList{"Getting Started", "Tools/Extras", "First Steps"}));
    // The query names "page" exactly: a <Page> is listed but never found by its source.
    EXPECT_EQ(toc.chainFor("tools/deep.htm"), QStringList());
    EXPECT_EQ(toc.chainFor("home.htm"), QStringList{"Home"});
    EXPECT_EQ(toc.chainFor("TOOLS/deep.htm"), QStringList()); // exact case
    EXPECT_EQ(toc.chainFor("nothere.htm"), QStringList());
    // The second argument is the title to fall back on when no page has that source, as the next
    // line shows.
    EXPECT_EQ(toc.titleFor("tools/first steps.htm", "x"), "First Steps");
    EXPECT_EQ(toc.titleFor("nothere.htm", "nothere.htm"), "nothere.htm");
    // A path is a value of the query, never part of it.
    EXPECT_FALSE(toc.pageFor("x'] | //page[@source='home.htm"));
    // Pasted into the query, the quotes in this text would end the string and add a condition that
    // is true for every page. As a value it is just a source that no page has.
    EXPECT_FALSE(toc.pageFor("home.htm' or '1'='1"));

    HelpContents dup;
    ASSERT_EQ(dup.load(help.file("dup.xml")), HelpContents::LoadResult::Ok);
    // The page that comes first in the file wins, so the nested "First" is found and not "Again".
    EXPECT_EQ(dup.chainFor("x.htm"), (QStringList{"A", "First"}));
    // An apostrophe is an ordinary character of a path here and has to be found like any other.
    EXPECT_EQ(dup.titleFor("it's.htm", ""), "Quote");
}

TEST(HelpContentsFile, MissingAndMalformedFiles)
{
    HelpFixture help;
    // The chapter is never closed, so the XML is not well-formed.
    writeFile(help.file("bad.xml"), "<helpbook><chapter name=\"A\"></helpbook>");
    // The blanks alone reach the limit and the two tags add 21 bytes. The XML itself is
    // well-formed, so size is the one reason to turn it down.
    writeFile(help.file("big.xml"), "<helpbook>" + QByteArray(QuivraPaths::MaxFileSize, ' ') + "</helpbook>");
    HelpContents toc;
    EXPECT_EQ(toc.load(help.file("none.xml")), HelpContents::LoadResult::Missing);
    EXPECT_FALSE(toc.isLoaded());
    // A good file is loaded first, so that the checks below can tell whether a later failure keeps
    // or drops its content.
    ASSERT_EQ(toc.load(help.file("qvtoc.xml")), HelpContents::LoadResult::Ok);
    // A missing file keeps what was read before.
    EXPECT_EQ(toc.load(help.file("none.xml")), HelpContents::LoadResult::Missing);
    EXPECT_TRUE(toc.isLoaded());
    // A file above the size limit is reported like one that does not exist.
    EXPECT_EQ(toc.load(help.file("big.xml")), HelpContents::LoadResult::Missing);
    // Unlike a missing file, a malformed one drops what was read before, so isLoaded() turns
    // false.
    EXPECT_EQ(toc.load(help.file("bad.xml")), HelpContents::LoadResult::BadXml);
    EXPECT_FALSE(toc.isLoaded());
}

// A: the start page (recorded without a visit); B, C and D: visits.
TEST(HelpHistoryModel, BackAndNextWalkTheVisitsNewestFirst)
{
    HelpHistory h;
    EXPECT_EQ(h.back(), ""); // empty: nothing moves
    // Recorded without markVisited(), so there is still nothing to go back to although the history
    // holds an entry.
    h.insert("A", "a");
    EXPECT_FALSE(h.canGoBack());
    EXPECT_FALSE(h.canGoNext());
    EXPECT_EQ(h.back(), "");
    EXPECT_EQ(h.next(), "");
    // Each visit takes two calls, the entry first and the mark after it. The title is the name in
    // small letters, so that a mix-up of the two fields would show.
    for (const char* page : {"B", "C"}) {
        h.insert(page, QString(page).toLower());
        h.markVisited();
    }
    // Index 0 is the newest page, so back() raises current() and next() lowers it.
    EXPECT_EQ(h.fileAt(0), "C");
    EXPECT_EQ(h.fileAt(1), "B");
    EXPECT_EQ(h.fileAt(2), "A");
    EXPECT_EQ(h.current(), 0);
    EXPECT_TRUE(h.canGoBack());
    EXPECT_FALSE(h.canGoNext());

    EXPECT_EQ(h.back(), "B");
    EXPECT_EQ(h.current(), 1);
    EXPECT_TRUE(h.canGoBack());
    EXPECT_TRUE(h.canGoNext());
    EXPECT_EQ(h.back(), "A");
    EXPECT_EQ(h.current(), 2);
    EXPECT_FALSE(h.canGoBack());
    EXPECT_TRUE(h.canGoNext());
    // At the oldest entry back() returns nothing and stays at index 2; the next() after it
    // therefore arrives at B, index 1.
    EXPECT_EQ(h.back(), "");
    EXPECT_EQ(h.next(), "B");
    EXPECT_EQ(h.current(), 1);

    // Standing on B, a new page D goes in at B's place: C, D, B, A.
    h.insert("D", "d");
    h.markVisited();
    // Nothing is cut off: C stays in front at index 0, and B and A move on to 2 and 3.
    EXPECT_EQ(h.count(), 4);
    EXPECT_EQ(h.current(), 1);
    EXPECT_EQ(h.fileAt(1), "D");
    EXPECT_EQ(h.titleAt(1), "d");
    // A copy walks on its own. Its step to C leaves the original at index 1, whose back() then
    // gives B at index 2.
    HelpHistory copy = h;
    EXPECT_EQ(copy.next(), "C");
    EXPECT_EQ(h.back(), "B");
    // With four entries the valid indexes are 0 to 3; outside them both functions return an empty
    // text.
    EXPECT_EQ(h.fileAt(4), "");
    EXPECT_EQ(h.titleAt(-1), "");
}

TEST(HelpHistoryModel, OneVisitBackReopensItAndStops)
{
    HelpHistory h;
    h.insert("A", "a");
    h.markVisited();
    // With a single visit there is no older entry, yet back() is offered once: it returns that
    // same page and then has nothing more to give.
    EXPECT_TRUE(h.canGoBack());
    EXPECT_EQ(h.back(), "A");
    EXPECT_FALSE(h.canGoBack());
    EXPECT_FALSE(h.canGoNext());
    EXPECT_EQ(h.back(), "");

    // A visit whose entry could not be recorded leaves no entry to step to.
    HelpHistory empty;
    // Marks a visit in a history without entries. back() must cope with the count being ahead of
    // the list and leave the position at 0.
    empty.markVisited();
    EXPECT_EQ(empty.back(), "");
    EXPECT_FALSE(empty.canGoBack());
    EXPECT_EQ(empty.current(), 0);
}

TEST(HelpHighlighting, KeywordOutsideTagsAndHeadInCapitals)
{
    // Holds the keyword in five places: the title and the link's address must stay as they are,
    // while the three in the visible text are marked whatever their case.
    const QString page = "<html><head><title>device</title></head><body>A Device, "
                         "<a href=\"device.htm\">DEVICE</a> and a device.</body></html>";
    // The mark shows the keyword in capitals, not in the spelling found on the page.
    const QString mark = "<span style=\"font-weight: bold;background: #FFFF66;\">DEVICE</span>";
    EXPECT_EQ(HelpHighlight::highlight(page, "device"),
              "<html><head><title>device</title></head><body>A " + mark + ", <a href=\"device.htm\">" + mark
                  + "</a> and a " + mark + ".</body></html>");
    // The dot and the brackets are matched literally. As a pattern the dot would also match the x
    // in 1x2. Capitals apply here too, so (a) becomes (A).
    EXPECT_EQ(HelpHighlight::highlight("<body>see 1.2 (a) not 1x2 (a)</body>", "1.2 (a)"),
              "<body>see <span style=\"font-weight: bold;background: #FFFF66;\">1.2 (A)</span> not 1x2 (a)</body>");
    // The keyword is shown as text, never as markup.
    EXPECT_EQ(HelpHighlight::highlight("<body>x a&lt;b a<b</body>", "a<b").count("<B"), 0);
    // An empty keyword would match at every position, so the page comes back unchanged.
    EXPECT_EQ(HelpHighlight::highlight("<body>x</body>", ""), "<body>x</body>");
    // A page that cannot be read gives an empty text instead of an error.
    EXPECT_EQ(HelpHighlight::SearchHighlight("x", "/nonexistent/page.htm"), "");
}

} // namespace
