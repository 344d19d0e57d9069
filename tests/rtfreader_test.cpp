/*
 * Feeds RTF source, headerless text and files to rtfToDocument and loadRtfFile, then checks the
 * text, character formats and paragraph alignment of the resulting QTextDocument. Text-only checks
 * run through tables whose rows pass through plainText, which builds a new document per call, so
 * one row can't affect the next. Format checks keep the document and use find to select a word and
 * read its format. The remaining tests cover reuse of a document, very large or random input
 * within a time bound, and which files load.
 */
#include "windows/RtfReader.h"

#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <random>
#include <string_view>

using namespace std::literals;

namespace {

// The length comes from the view, so NUL bytes inside the input reach the reader. A row holding
// one needs the sv suffix: a view made from a plain literal would end at the first NUL and test
// less than it shows.
QString plainText(std::string_view rtf)
{
    QTextDocument doc;
    rtfToDocument(QByteArray(rtf.data(), qsizetype(rtf.size())), &doc);
    return doc.toPlainText();
}

// The first occurrence of text in doc, selected.
QTextCursor find(const QTextDocument& doc, const QString& text)
{
    // The match leaves the cursor's position at its end, so charFormat() on the result describes
    // the last matched character. The search also matches inside words: "line" is found within
    // "Underline", which lets a test look at just the part after a format change.
    QTextCursor cursor = doc.find(text, 0, QTextDocument::FindCaseSensitively);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a miss the
    // caller goes on with a null cursor and its default format.
    EXPECT_FALSE(cursor.isNull()) << "text not found: " << text.toStdString();
    return cursor;
}

// No character that is neither text nor a line or tab break.
bool onlyText(const QString& text)
{
    for (QChar c : text) {
        // toPlainText() turns paragraph and line separators into '\n', so that one must be allowed
        // along with tabs.
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

TEST(RtfReader, ReadsTextFromRtf)
{
    struct Case {
        const char* name;
        std::string_view rtf;
        QString text;
    } const cases[] = {
        {"paragraphs", "{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld"},
        {"line ends in the source are not text", "{\\rtf1 one\r\ntwo\n three\r}", "onetwo three"},
        {"line and tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
        {"one delimiter space is eaten", "{\\rtf1\\b bold\\b0  x}", "bold x"},
        {"escapes", "{\\rtf1 \\\\ \\{ \\}}", "\\ { }"},
        {"backslash and line end is a paragraph", "{\\rtf1 a\\\nb\\\r\nc}", "a\nb\nc"},
        {"code page 1252", "{\\rtf1 caf\\'e9 \\'80 \\'93x\\'94 \\'C4}",
         QString::fromUtf8("café € “x” Ä")},
        {"unassigned 1252 byte", "{\\rtf1 a\\'81b}", "ab"},
        {"raw 8-bit bytes as 1252", "{\\rtf1 caf\xe9 \x80}", QString::fromUtf8("café €")},
        {"unicode with fallback", "{\\rtf1 \\u8364?x}", QString::fromUtf8("€x")},
        {"ucN skips N fallback characters", "{\\rtf1\\uc2\\u8364 abc}", QString::fromUtf8("€c")},
        {"hex escape counts as one fallback character", "{\\rtf1\\uc2\\u20320\\'c4\\'e3!}",
         QString::fromUtf8("你!")},
        {"control word counts as one fallback character", "{\\rtf1\\uc1\\u8364\\bullet x}",
         QString::fromUtf8("€x")},
        {"negative unicode wraps", "{\\rtf1 \\u-25536?}", QString(QChar(char16_t(40000)))},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
        {"lone surrogate", "{\\rtf1 \\u55357?x}", QString::fromUtf8("\uFFFDx")},
        {"unicode beyond 16 bits", "{\\rtf1 \\u70000?}", QString::fromUtf8("\uFFFD")},
        {"unicode without fallback", "{\\rtf1\\uc0\\u8364 x}", QString::fromUtf8("€x")},
        {"group end stops the fallback", "{\\rtf1{\\u8364}x}", QString::fromUtf8("€x")},
        {"unicode at the very end", "{\\rtf1 a\\u8364", QString::fromUtf8("a€")},
        {"ucN is restored by the group", "{\\rtf1{\\uc0\\u8364}\\u8364?x}", QString::fromUtf8("€€x")},
        {"skipped destinations",
         "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator Gen;}"
         "{\\pict\\wmetafile8 0102ab}{\\header Head\\par}Text}",
         "Text"},
        {"ignorable destination with nested groups", "{\\rtf1 a{\\*\\unknown hidden {nested\\par} still}b}",
         "ab"},
        {"field shows its result, not its instruction",
         "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"x\"}}{\\fldrslt{link}}}}", "link"},
        {"unknown control words", "{\\rtf1\\foo\\barbaz12 x\\unknownword-5  y}", "x y"},
        {"minus without digits is text", "{\\rtf1\\foo- x}", "- x"},
        {"unknown control symbols", "{\\rtf1 a\\:b\\|c\\%d}", "abcd"},
        {"table cells and rows", "{\\rtf1 a\\cell b\\cell\\row c}", "a\tb\t\nc"},
        {"unterminated group", "{\\rtf1 open {\\b more", "open more"},
        {"stray braces", "}}a}{b", "ab"},
        {"trailing backslash", "{\\rtf1 x\\", "x"},
        {"invalid hex escape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"truncated hex escape", "{\\rtf1 a\\'4", "a"},
        {"binary data with braces", "{\\rtf1 a{\\bin5 {}\\\\x}b}", "ab"},
        {"binary data in a picture", "{\\rtf1 a{\\pict\\bin3 }}}}b}", "ab"},
        {"binary count beyond the input", "{\\rtf1 a\\bin999999999999999999 xyz}", "a"},
        {"binary without count", "{\\rtf1 a\\bin b}", "ab"},
        {"overlong control word", "{\\rtf1 a\\bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb b}", "ab"},
        {"huge parameters", "{\\rtf1\\fs99999999999999999999 x\\cf999999999999 y\\uc99999999999999\\u-99999999999 z}",
         QString::fromUtf8("xy\uFFFD")},
        {"control bytes dropped", "{\\rtf1 a\0\x01\x7f\x1b b\\u0?\\u13?\\u1046?}"sv,
         QString::fromUtf8("a bЖ")},
        {"text without rtf", "just text", "just text"},
        {"text after the document", "{\\rtf1 a}b\0"sv, "ab"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // All rows share the same EXPECT line, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainText(c.rtf), c.text);
    }
}

TEST(RtfReader, TextWithoutAHeaderKeepsItsLineBreaks)
{
    // Without an RTF header a line end is text: CR LF, a lone CR and a lone LF each give one
    // break, so CR CR LF gives two. Control words and groups are still interpreted there. Line
    // ends ahead of a real header don't make the input headerless, and "{\rt" doesn't count as a
    // header, so its line feed stays.
    struct Case {
        const char* name;
        std::string_view data;
        QString text;
    } const cases[] = {
        {"line feeds", "Terms of Use\nFirst clause\nSecond clause", "Terms of Use\nFirst clause\nSecond clause"},
        {"CR LF is one line end", "a\r\nb\r\n", "a\nb\n"},
        {"carriage returns", "a\rb", "a\nb"},
        {"blank lines stay", "a\n\n\nb", "a\n\n\nb"},
        {"CR CR LF is two", "a\r\r\nb", "a\n\nb"},
        {"RTF inside headerless text", "x{\\b a}\ny", "xa\ny"},
        {"RTF after a line end keeps RTF's rule", "\r\n{\\rtf1 one\r\ntwo}", "onetwo"},
        {"header that is not RTF's", "{\\rt one\ntwo}", "one\ntwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainText(c.data), c.text);
    }

    // The same rule has to hold through loadRtfFile: four CR LF pairs become four breaks, the
    // blank line included.
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("License.rtf"), "Terms of Use\r\n\r\n1. Use\r\n2. Warranty\r\n");
    QTextDocument doc;
    ASSERT_TRUE(loadRtfFile(path, &doc));
    EXPECT_EQ(doc.toPlainText(), "Terms of Use\n\n1. Use\n2. Warranty\n");
}

TEST(RtfReader, SymbolWordsGiveTheirCharacters)
{
    QTextDocument doc;
    rtfToDocument("{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet|"
                  "a\\~b\\-c\\_d}",
                  &doc);
    // Compares the raw text because toPlainText() would turn the no-break space U+00A0 into an
    // ordinary space and hide a wrong result for \~. The bar after \bullet ends that word but, not
    // being a space, stays as text.
    EXPECT_EQ(doc.toRawText(), QString::fromUtf8("—–‘’“”•|a\u00A0b\u00ADc\u2011d"));
}

TEST(RtfReader, AppliesCharacterAndParagraphFormats)
{
    QTextDocument doc;
    // The colour table opens with an empty entry, which takes index 0, so \cf1 is red, \cf2 is
    // blue and \cf9 is past the end. Italic, underline and a size are set right before \plain,
    // with blue still in force, so "Plain" shows whether \plain clears all four.
    rtfToDocument("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                  "\\pard\\qc{\\b Bold}{\\i Italic}{\\ul Under\\ulnone line}\\b On\\b0 Off\\par"
                  "\\pard\\qr{\\fs40 Big}{\\cf1 Red}\\cf2 Blue\\i\\ul\\fs30\\plain Plain\\cf9 Nine\\par"
                  "\\qj Just\\par"
                  "\\pard Left\\qc{\\qr}\\par"
                  "{\\qr Scoped\\par}After}",
                  &doc);
    // Stops the test on wrong text, since every later check finds its run by word or its paragraph
    // by number.
    ASSERT_EQ(doc.toPlainText(), "BoldItalicUnderlineOnOff\nBigRedBluePlainNine\nJust\nLeft\nScoped\nAfter");

    const QTextCharFormat bold = find(doc, "Bold").charFormat();
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_FALSE(bold.fontItalic());
    const QTextCharFormat italic = find(doc, "Italic").charFormat();
    EXPECT_TRUE(italic.fontItalic());
    EXPECT_NE(italic.fontWeight(), QFont::Bold) << "the group did not restore bold";
    EXPECT_TRUE(find(doc, "Under").charFormat().fontUnderline());
    EXPECT_FALSE(find(doc, "line").charFormat().fontUnderline());
    EXPECT_EQ(find(doc, "On").charFormat().fontWeight(), QFont::Bold);
    EXPECT_NE(find(doc, "Off").charFormat().fontWeight(), QFont::Bold);

    // \fs counts half points: 40 gives 20 pt.
    EXPECT_DOUBLE_EQ(find(doc, "Big").charFormat().fontPointSize(), 20.0);
    // Asks whether the property is absent, not what its value is: once the group with \fs40
    // closes, no size may be left, so the text follows the document's default font.
    EXPECT_FALSE(find(doc, "Red").charFormat().hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(find(doc, "Red").charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(find(doc, "Blue").charFormat().foreground().color(), QColor(0, 0, 255));
    const QTextCharFormat plain = find(doc, "Plain").charFormat();
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    EXPECT_FALSE(plain.hasProperty(QTextFormat::FontPointSize));
    EXPECT_FALSE(find(doc, "Nine").charFormat().hasProperty(QTextFormat::ForegroundBrush))
        << "a colour index past the table must show the default colour";

    // A paragraph takes the alignment in force at its end: "Left" ends after \qc (the \qr
    // in the closed group is gone), and "After" gets the \qc back when "Scoped"'s group closes.
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                      Qt::AlignHCenter, Qt::AlignRight, Qt::AlignHCenter};
    // The loop indexes both the blocks and the expected array up to 5, so another block count must
    // end the test here.
    ASSERT_EQ(doc.blockCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.findBlockByNumber(i).blockFormat().alignment(), expected[i]);
    }
}

TEST(RtfReader, ReplacesEarlierContent)
{
    QTextDocument doc;
    rtfToDocument("{\\rtf1 first}", &doc);
    // The second call gets a document that already holds text; if the reader only appended, the
    // result would contain "first" too.
    rtfToDocument("{\\rtf1 second}", &doc);
    EXPECT_EQ(doc.toPlainText(), "second");
}

TEST(RtfReader, SurvivesHostileInputQuickly)
{
    QElapsedTimer timer;
    timer.start();

    {
        SCOPED_TRACE("deep nesting restores the outer state");
        // Bold is set inside 100000 nested groups and must be gone once they have closed, when y
        // is read in the outermost group. A reader that recursed per group would need a stack
        // frame for each brace.
        const QByteArray rtf = "{\\rtf1 " + QByteArray(100000, '{') + "\\b x" + QByteArray(100000, '}') + "y}";
        QTextDocument doc;
        rtfToDocument(rtf, &doc);
        EXPECT_EQ(doc.toPlainText(), "xy");
        EXPECT_EQ(find(doc, "x").charFormat().fontWeight(), QFont::Bold);
        EXPECT_NE(find(doc, "y").charFormat().fontWeight(), QFont::Bold);
    }
    {
        SCOPED_TRACE("deep nesting never closed");
        // No group is closed, so the text must still come out when the input ends.
        EXPECT_EQ(plainText(("{\\rtf1 " + QByteArray(100000, '{') + "text").toStdString()), "text");
    }
    {
        SCOPED_TRACE("many colour table entries");
        EXPECT_EQ(plainText(("{\\rtf1{\\colortbl" + QByteArray(1000000, ';') + "}ok}").toStdString()), "ok");
    }
    {
        SCOPED_TRACE("random bytes");
        // The fixed seed makes a failure repeatable with the same standard library.
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> byte(0, 255);
        QByteArray rtf(2 * 1024 * 1024, '\0');
        for (char& c : rtf)
            c = char(byte(random));
        QTextDocument doc;
        rtfToDocument(rtf, &doc);
        const QString text = doc.toPlainText();
        // No input byte may yield more than one UTF-16 unit, so the text can't outgrow its source.
        EXPECT_LE(text.size(), rtf.size());
        EXPECT_TRUE(onlyText(text));
    }
    {
        SCOPED_TRACE("random RTF-like bytes");
        const char alphabet[] = "{}\\\\\\bilu0123456789-' ;*parfscbinqj";
        std::mt19937 random(7);
        // sizeof counts the terminating NUL, so with 36 bytes the last usable index is 34; using
        // 35 would mix NULs into the input.
        std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
        QByteArray rtf(2 * 1024 * 1024, '\0');
        for (char& c : rtf)
            c = alphabet[pick(random)];
        QTextDocument doc;
        rtfToDocument(rtf, &doc);
        EXPECT_TRUE(onlyText(doc.toPlainText()));
    }
    // The work is linear (a few seconds with sanitizers); this bound only catches a quadratic
    // or hanging reader, with room for a loaded machine.
    EXPECT_LT(timer.elapsed(), 60000);
}

TEST(RtfReader, LoadsOnlyReadableFilesWithText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = writeFile(dir.filePath("good.rtf"), "{\\rtf1 Terms\\par}");
    // A paragraph break and a tab alone don't count as text, and the font table is skipped, so
    // this valid RTF must be refused.
    const QString noText = writeFile(dir.filePath("notext.rtf"), "{\\rtf1{\\fonttbl{\\f0 Arial;}} \\par\\tab}");
    const QString empty = writeFile(dir.filePath("empty.rtf"), "");
    // The RTF part is 9 bytes, so this file is 9 bytes over 4 MiB, while the next one subtracts
    // them to land exactly on the limit. The padding follows an RTF header, so its line feeds add
    // nothing to the text.
    const QString huge = writeFile(dir.filePath("huge.rtf"), "{\\rtf1 x}" + QByteArray(4 * 1024 * 1024, '\n'));
    const QString atLimit = writeFile(dir.filePath("limit.rtf"), "{\\rtf1 y}" + QByteArray(4 * 1024 * 1024 - 9, '\n'));
    const QString link = dir.filePath("link.rtf");
    ASSERT_TRUE(QFile::link(good, link));

    struct Case {
        const char* name;
        QString path;
        bool loads;
        QString text;
    } const cases[] = {
        {"regular file", good, true, "Terms\n"},
        {"link to a regular file", link, true, "Terms\n"},
        {"file of exactly 4 MiB", atLimit, true, "y"},
        {"no text", noText, false, ""},
        {"empty file", empty, false, ""},
        {"larger than 4 MiB", huge, false, ""},
        {"missing", dir.filePath("missing.rtf"), false, ""},
        {"folder", dir.path(), false, ""},
        {"device", "/dev/zero", false, ""},
        {"empty path", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // Old text shows that a refused load empties the document too: the failing rows expect "",
        // not "old".
        doc.setPlainText("old");
        EXPECT_EQ(loadRtfFile(c.path, &doc), c.loads);
        EXPECT_EQ(doc.toPlainText(), c.text);
    }
}

TEST(RtfReader, LicenseFileReads)
{
    QTextDocument doc;
    // The path is joined from string literals at compile time, so the source tree must still be in
    // place when the test runs.
    ASSERT_TRUE(loadRtfFile(QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help/License.rtf"), &doc));
    const QString text = doc.toPlainText();
    // The licence's own wording has no backslashes or braces, so one in the text means that markup
    // was read as content.
    EXPECT_FALSE(text.contains(u'\\'));
    EXPECT_FALSE(text.contains(u'{'));
    EXPECT_FALSE(text.contains(u'}'));
    EXPECT_TRUE(text.startsWith("Brontel Zarno Utility\nTerms of Use\n"));
    EXPECT_TRUE(text.contains("Yes"));
    EXPECT_FALSE(text.contains("  ")) << "a source line end lost its space or doubled one";
    // find returns the first occurrence, which is the heading on the second line, as the
    // startsWith check above requires.
    EXPECT_EQ(find(doc, "Terms of Use").charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(doc.firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
}
