/*
 * Pins down how a help page's keyword hits are marked: markup() turns a keyword into a highlighted
 * span, and highlight() puts that span where the keyword stands in the page's text. The big table
 * writes expected pages in a bracket shorthand, which expand() turns into the real span. The later
 * tests build their expected pages with markup() itself, so they rely on the first test, which
 * spells the span out. They add very long input, lone surrogates and NUL characters, where a
 * pattern-based search could go astray.
 */
#include "help/HelpHighlight.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// "[X]" in an expected text stands for the markup of X.
QString expand(const char* expected)
{
    // Needs a closing pair after each opening pair. What stands between is copied as it is,
    // neither capitalised nor escaped, so a row has to write the final form: the keyword & is
    // expected as [[&amp;]]. Single brackets stay literal, which lets [[{2} [Y] $^+?]] hold one.
    QString out = QString::fromUtf8(expected);
    qsizetype open;
    // Ends because each round takes out one opening pair and the span put in its place adds none.
    while ((open = out.indexOf(QLatin1String("[["))) >= 0) {
        const qsizetype close = out.indexOf(QLatin1String("]]"), open);
        const QString inner = out.mid(open + 2, close - open - 2);
        out.replace(open, close + 2 - open,
                    "<span style=\"font-weight: bold;background: #FFFF66;\">" + inner + "</span>");
    }
    return out;
}

} // namespace

// Capitals come first and escaping second. The keyword &amp; becomes &AMP; and then &amp;AMP;. In
// the other order the escape itself would be capitalised, giving &AMP;AMP;.
TEST(HelpHighlight, MarkupIsTheKeywordInCapitalsEscaped)
{
    EXPECT_EQ(HelpHighlight::markup("device"),
              "<span style=\"font-weight: bold;background: #FFFF66;\">DEVICE</span>");
    EXPECT_EQ(HelpHighlight::markup("a<b & \"c\""),
              "<span style=\"font-weight: bold;background: #FFFF66;\">A&lt;B &amp; &quot;C&quot;</span>");
    EXPECT_EQ(HelpHighlight::markup("&amp;"),
              "<span style=\"font-weight: bold;background: #FFFF66;\">&amp;AMP;</span>");
}

// The search ignores case and starts at the body tag, or at the top of a page that has none. A hit
// is passed over when it lies in a tag, comment, script, style or character reference. The keyword
// is compared with the page's source, not with the decoded text, so the keyword &amp; meets
// nothing but references and leaves the page as it was.
TEST(HelpHighlight, HighlightsTextOutsideTagsAndReferences)
{
    // Hits do not overlap: aa in aaa marks the first two letters and leaves one. A stray bracket
    // decides by what follows it: in "x > y" the x is taken to be inside a tag, because the next
    // bracket is a closing one, while in "x < y" it is marked.
    struct Case {
        const char* name;
        const char* html;
        const char* keyword;
        const char* expected; // [[X]] is the markup of X
    } const cases[] = {
        {"every case, not in the head or a tag",
         "<html><head><title>Device</title></head><body><a href=\"device.htm\">Device</a> and DEVICE "
         "and device.</body></html>",
         "device",
         "<html><head><title>Device</title></head><body><a href=\"device.htm\">[[DEVICE]]</a> and "
         "[[DEVICE]] and [[DEVICE]].</body></html>"},
        {"no body: from the start", "<p>zarno</p> Zarno", "zarno", "<p>[[ZARNO]]</p> [[ZARNO]]"},
        {"capital body", "<TITLE>x</TITLE><BODY>x</BODY>", "x", "<TITLE>x</TITLE><BODY>[[X]]</BODY>"},
        {"empty keyword", "<body>text</body>", "", "<body>text</body>"},
        {"no match", "<body>text</body>", "none", "<body>text</body>"},
        {"tag name", "<body><b>bold</b></body>", "b", "<body><b>[[B]]old</b></body>"},
        {"inserted markup is not searched again", "<body>span background</body>", "span",
         "<body>[[SPAN]] background</body>"},
        {"colour of the markup", "<body>ffff66 font-weight</body>", "font-weight",
         "<body>ffff66 [[FONT-WEIGHT]]</body>"},
        {"overlapping candidates", "<body>aaa</body>", "aa", "<body>[[AA]]a</body>"},
        {"a rejected match is retried one further on", "<body><i x=\"aa\">aa</i></body>", "aa",
         "<body><i x=\"aa\">[[AA]]</i></body>"},
        {"stray > after the match (as the lookahead says)", "<body>x > y</body>", "x",
         "<body>x > y</body>"},
        {"stray < after the match", "<body>x < y</body>", "x", "<body>[[X]] < y</body>"},
        {"after a < that no > closes", "<body>x < y", "y", "<body>x < y"},
        {"inside a comment", "<body><!-- note --> note</body>", "note",
         "<body><!-- note --> [[NOTE]]</body>"},
        {"a comment holding angle brackets", "<body><!-- a > note <i> --> note</body>", "note",
         "<body><!-- a > note <i> --> [[NOTE]]</body>"},
        {"script and style text", "<body><script>var note = 1;</script><STYLE type=\"t\">p{color:red}</STYLE>"
         "note color</body>", "note",
         "<body><script>var note = 1;</script><STYLE type=\"t\">p{color:red}</STYLE>[[NOTE]] color</body>"},
        {"a tag that only begins like script", "<body><scripted>note</scripted></body>", "note",
         "<body><scripted>[[NOTE]]</scripted></body>"},
        {"an unclosed script", "<body>note<script>note", "note", "<body>[[NOTE]]<script>note"},
        {"inside a reference", "<body>&copy; copy &amp; amp</body>", "copy",
         "<body>&copy; [[COPY]] &amp; amp</body>"},
        {"a reference's name", "<body>&amp; amp</body>", "amp", "<body>&amp; [[AMP]]</body>"},
        {"a reference as keyword", "<body>&amp; &amp;amp;</body>", "&amp;",
         "<body>&amp; &amp;amp;</body>"},
        {"an ampersand that starts no reference", "<body>AT&T</body>", "&",
         "<body>AT[[&amp;]]T</body>"},
        {"a numeric reference", "<body>&#233; 233</body>", "233", "<body>&#233; [[233]]</body>"},
        {"regex characters are literal", "<body>1.2 (a) 1x2 a</body>", "1.2 (a)",
         "<body>[[1.2 (A)]] 1x2 a</body>"},
        {"dot", "<body>a.b</body>", ".", "<body>a[[.]]b</body>"},
        {"star", "<body>a*b ab</body>", "a*b", "<body>[[A*B]] ab</body>"},
        {"alternation", "<body>a|b a b</body>", "a|b", "<body>[[A|B]] a b</body>"},
        {"backslash", "<body>c:\\E\\Q x</body>", "\\E\\Q", "<body>c:[[\\E\\Q]] x</body>"},
        {"brackets and braces", "<body>x{2} [y] $^+?</body>", "{2} [y] $^+?",
         "<body>x[[{2} [Y] $^+?]]</body>"},
        {"a less-than keyword meets only tags", "<body><b>x</b></body>", "<", "<body><b>x</b></body>"},
        {"a keyword holding a tag", "<body><b>bold</b></body>", "<b>", "<body><b>bold</b></body>"},
        {"a keyword reaching into a tag", "<body>go<b>x</b></body>", "go<", "<body>go<b>x</b></body>"},
        {"quotes in text, not in attributes", "<body><a title=\"q\">say \"q\"</a></body>", "\"q\"",
         "<body><a title=\"q\">say [[&quot;Q&quot;]]</a></body>"},
        {"unclosed tag at the end", "<body>word <i word", "word", "<body>[[WORD]] <i word"},
        {"accented letters", "<body>Caf\u00e9 CAF\u00c9</body>", "caf\u00e9",
         "<body>[[CAF\u00c9]] [[CAF\u00c9]]</body>"},
        {"blanks", "<body>a   b</body>", "   ", "<body>a[[   ]]b</body>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are read as UTF-8 because some rows hold accented letters. The span shows the
        // keyword in capitals, so a page's small "café" is expected back as "CAFÉ".
        EXPECT_EQ(HelpHighlight::highlight(QString::fromUtf8(c.html), QString::fromUtf8(c.keyword)),
                  expand(c.expected));
    }
}

TEST(HelpHighlight, VeryLongKeywordsAndPages)
{
    // Longer than the pattern engine takes; still found as literal text.
    const QString longWord(100'000, u'q');
    // Holds the word once in small letters and once in capitals. Both must give the same span,
    // since the span is made from the keyword and not from the text it replaces.
    const QString page = "<body>" + longWord + "<p>" + longWord.toUpper() + "</body>";
    EXPECT_EQ(HelpHighlight::highlight(page, longWord),
              "<body>" + HelpHighlight::markup(longWord) + "<p>" + HelpHighlight::markup(longWord)
                  + "</body>");
    // A keyword longer than the whole page leaves the page unchanged.
    EXPECT_EQ(HelpHighlight::highlight("<body>short</body>", longWord), "<body>short</body>");
    // As an unescaped pattern these would be 50,000 groups that never close, so they can be found
    // only if they are taken literally.
    const QString parens(50'000, u'(');
    EXPECT_EQ(HelpHighlight::highlight("<body>x" + parens + "y", parens),
              "<body>x" + HelpHighlight::markup(parens) + "y");

    // A long line of many candidates inside one tag, then one outside it.
    QString inTag = "<body><a title=\"";
    // All 100,000 candidates sit in one attribute value and must be turned down. Looking ahead to
    // the end of the tag afresh for each would take time that grows with the square of the length.
    for (int i = 0; i < 100'000; ++i)
        inTag += QStringLiteral("ab ");
    inTag += QStringLiteral("\">ab</a></body>");
    const QString done = HelpHighlight::highlight(inTag, "ab");
    // The count shows that nothing in the attribute was marked, and the next check shows that the
    // one hit is the text after it.
    EXPECT_EQ(done.count(HelpHighlight::markup("ab")), 1);
    EXPECT_TRUE(done.endsWith("\">" + HelpHighlight::markup("ab") + "</a></body>"));

    // Many matches on one line without any angle bracket after them.
    const QString many = "<body>" + QString(200'000, u'z');
    // 200,000 letters taken two at a time give 100,000 hits, each with nothing but the page's end
    // to stop a look ahead.
    EXPECT_EQ(HelpHighlight::highlight(many, "zz").count(HelpHighlight::markup("zz")), 100'000);
}

// A surrogate without its partner is not a valid character. Each one is expected back as U+FFFD,
// and the word between them must still be marked at the right place.
TEST(HelpHighlight, UnpairedSurrogatesDoNotDisturbTheWalk)
{
    // The first value is a leading half and the second a trailing half. Each is put right before
    // the word and again at the very end, where no unit follows it.
    for (char16_t lone : {char16_t(0xD800), char16_t(0xDC00)}) {
        SCOPED_TRACE(int(lone));
        const QString page = "<body>" + QString(QChar(lone)) + "word " + QString(QChar(lone));
        const QString done = HelpHighlight::highlight(page, "word");
        EXPECT_EQ(done, "<body>" + QString(QChar::ReplacementCharacter) + HelpHighlight::markup("word") + " "
                      + QString(QChar::ReplacementCharacter));
    }
}

TEST(HelpHighlight, KeywordsWithNulStayLiteral)
{
    // A pattern escape writes NUL as "\0", which digits after it would turn into
    // an octal escape for another character.
    const QChar nul(0);
    // For the keyword NUL, 1, 2, 3 the escape would read \0123. The engine takes \012 as octal for
    // a line feed and then a literal 3, hence the lookalike "\n3". An 8 is no octal digit, so that
    // row uses merely similar text.
    struct Case {
        const char* name;
        QString keyword;
        QString lookalike; // what the octal escape would have matched
    } const cases[] = {
        {"NUL then 1", QString(nul) + "1", QString(QChar(1))},
        {"NUL then 12", QString(nul) + "12", "\n"},
        {"NUL then 123", QString(nul) + "123", "\n3"},
        {"NUL then 7", QString(nul) + "7", QString(QChar(7))},
        {"NUL then 8", QString(nul) + "8", "8 " + QString(nul) + "9"},
        {"two NULs then 1", QString(nul) + QString(nul) + "1", QString(nul) + QChar(1)},
        {"letters around", "a" + QString(nul) + "1b", "a" + QString(QChar(1)) + "b"},
        {"backslash and zero", "\\01", QString(QChar(1))},
        {"NUL alone", QString(nul), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookalike stands before the keyword, so a search that misread the escape would mark
        // it. The expected page keeps it as it is and marks the keyword alone.
        const QString page = "<body>" + c.lookalike + " | " + c.keyword + "</body>";
        EXPECT_EQ(HelpHighlight::highlight(page, c.keyword),
                  "<body>" + c.lookalike + " | " + HelpHighlight::markup(c.keyword) + "</body>");
    }
}
