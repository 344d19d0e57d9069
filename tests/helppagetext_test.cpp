/*
 * Checks how a help page becomes plain text, and that a keyword can be looked up without building
 * that text. stripHtml() drops what precedes the body, turns tags into blanks and decodes
 * character references; removeTags() and decodeReferences() are also tested alone. Each is held
 * against a slow but simple counterpart: a regular expression for tags, one replacement after
 * another for references, and the built text for Finder, which works on the page's bytes. Fixed
 * tables name the special cases, and exhaustive or random input covers their combinations. Long
 * and hostile pages come last.
 */
#include "help/HelpPageText.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <cstdio>
#include <random>
#include <gtest/gtest.h>

namespace {

// The tag pattern the scanner stands in for, run by the regular-expression
// engine: each quantifier lazy, letters ignored, every match one blank.
QString tagsByPattern(const QString& text)
{
    // Between the brackets [^*]* may cross line ends but not an asterisk. The group before it
    // steps over whole stretches that end in a carriage return, asterisks included. So "<a*\r>b"
    // gives " b", while a tag with an asterisk and no carriage return after it stays as text.
    // Being static, the pattern is compiled once for the many thousand calls.
    static const QRegularExpression re(QStringLiteral("<(.*\\r)*[^*]*>"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::InvertedGreedinessOption);
    // A pattern that failed to compile would replace nothing, and the comparison would then blame
    // the scanner.
    EXPECT_TRUE(re.isValid());
    QString out = text;
    return out.replace(re, QStringLiteral(" "));
}

// Carriage return and line feed decide what counts as a tag, so a failure message has to show
// them, and show which is which.
QString visible(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// One reference with its two spellings. The character shown is not always the one named: minus
// gives a plain hyphen and mdash the shorter dash U+2013.
struct Row {
    // The bare name, without the ampersand and semicolon that the tests put round it.
    const char* name;
    char32_t codePoint;
    char32_t shown; // what the page text holds for it
    // True where letter case tells two characters apart, as with Eacute and eacute. Other names
    // are decoded in any case, so &COPY; works like &copy;.
    bool exactCase;
    // Kept as written text and not made from the number, because the digits must match exactly:
    // &#039; is decoded and &#39; is not.
    const char* decimal;
};

// Every reference the page text decodes, with the character it gives.
const Row kRows[] = {
    {"quot", 34, 34, false, "&#34;"},         {"reg", 174, 174, false, "&#174;"},
    {"copy", 169, 169, false, "&#169;"},      {"trade", 8482, 8482, false, "&#8482;"},
    {"pound", 163, 163, false, "&#163;"},     {"cent", 162, 162, false, "&#162;"},
    {"euro", 8364, 8364, false, "&#8364;"},   {"deg", 176, 176, false, "&#176;"},
    {"minus", 8722, '-', false, "&#8722;"},   {"plusmn", 177, 177, false, "&#177;"},
    {"ne", 8800, 8800, false, "&#8800;"},     {"infin", 8734, 8734, false, "&#8734;"},
    {"micro", 181, 181, false, "&#181;"},     {"apos", 39, 39, false, "&#039;"},
    {"yen", 165, 165, false, "&#165;"},       {"mdash", 8212, 0x2013, false, "&#8212;"},
    {"Agrave", 192, 192, true, "&#192;"},     {"Aacute", 193, 193, true, "&#193;"},
    {"Acirc", 194, 194, true, "&#194;"},      {"Atilde", 195, 195, true, "&#195;"},
    {"Auml", 196, 196, true, "&#196;"},       {"Aring", 197, 197, true, "&#197;"},
    {"agrave", 224, 224, true, "&#224;"},     {"aacute", 225, 225, true, "&#225;"},
    {"acirc", 226, 226, true, "&#226;"},      {"atilde", 227, 227, true, "&#227;"},
    {"auml", 228, 228, true, "&#228;"},       {"aring", 229, 229, true, "&#229;"},
    {"Ccedil", 199, 199, true, "&#199;"},     {"ccedil", 231, 231, true, "&#231;"},
    {"Egrave", 200, 200, true, "&#200;"},     {"Eacute", 201, 201, true, "&#201;"},
    {"Ecirc", 202, 202, true, "&#202;"},      {"Euml", 203, 203, true, "&#203;"},
    {"egrave", 232, 232, true, "&#232;"},     {"eacute", 233, 233, true, "&#233;"},
    {"ecirc", 234, 234, true, "&#234;"},      {"euml", 235, 235, true, "&#235;"},
    {"Igrave", 204, 204, true, "&#204;"},     {"Iacute", 205, 205, true, "&#205;"},
    {"Icirc", 206, 206, true, "&#206;"},      {"Iuml", 207, 207, true, "&#207;"},
    {"igrave", 236, 236, true, "&#236;"},     {"iacute", 237, 237, true, "&#237;"},
    {"icirc", 238, 238, true, "&#238;"},      {"iuml", 239, 239, true, "&#239;"},
    {"Ntilde", 209, 209, true, "&#209;"},     {"ntilde", 241, 241, true, "&#241;"},
    {"Ograve", 210, 210, true, "&#210;"},     {"Oacute", 211, 211, true, "&#211;"},
    {"Ocirc", 212, 212, true, "&#212;"},      {"Otilde", 213, 213, true, "&#213;"},
    {"Ouml", 214, 214, true, "&#214;"},       {"ograve", 242, 242, true, "&#242;"},
    {"oacute", 243, 243, true, "&#243;"},     {"ocirc", 244, 244, true, "&#244;"},
    {"otilde", 245, 245, true, "&#245;"},     {"ouml", 246, 246, true, "&#246;"},
    {"Ugrave", 217, 217, true, "&#217;"},     {"Uacute", 218, 218, true, "&#218;"},
    {"Ucirc", 219, 219, true, "&#219;"},      {"Uuml", 220, 220, true, "&#220;"},
    {"ugrave", 249, 249, true, "&#249;"},     {"uacute", 250, 250, true, "&#250;"},
    {"ucirc", 251, 251, true, "&#251;"},      {"uuml", 252, 252, true, "&#252;"},
    {"Yacute", 221, 221, true, "&#221;"},     {"Yuml", 376, 376, true, "&#376;"},
    {"yacute", 253, 253, true, "&#253;"},     {"yuml", 255, 255, true, "&#255;"},
    {"szlig", 223, 223, false, "&#223;"},     {"iexcl", 161, 161, false, "&#161;"},
    {"iquest", 191, 191, false, "&#191;"},    {"oelig", 339, 339, true, "&#339;"},
    {"OElig", 338, 338, true, "&#338;"},      {"aelig", 230, 230, true, "&#230;"},
    {"AElig", 198, 198, true, "&#198;"},
};

QString ch(char32_t c) { return QString::fromUcs4(&c, 1); }

// The decoding done the slow way: one replace-all over the text per reference
// form, in table order, then "&amp;".
QString decodeOneByOne(QString text)
{
    // The order of the rows does not matter, because no character put in is one that a reference
    // is written with, so no replacement can complete another reference.
    for (const Row& r : kRows) {
        text.replace(QString::fromLatin1(r.decimal), ch(r.shown), Qt::CaseInsensitive);
        text.replace("&" + QString::fromLatin1(r.name) + ";", ch(r.shown),
                     r.exactCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    // Has to come last. "&amp;copy;" must end as "&copy;"; had the ampersand been decoded first,
    // the copy row would have gone on to turn it into the sign.
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
}

} // namespace

// Lists input alone; the expected text comes from the pattern. A tag runs from the first opening
// bracket to the nearest closing one, even across another opening bracket: "<a<b>c>" gives " c>".
TEST(HelpPageText, RemovesTagsAsThePatternDoes)
{
    const char* const cases[] = {
        "A <b>bold</b> word",
        "plain text",
        "<p>one</p>",
        "<a href=\"x.htm\"\ntitle=\"two lines\">link</a>",
        "a < b <i>c</i>",
        "stray < without end",
        "<img alt=\"2*3\">\n<p>x</p>",
        "<img alt=\"2*3\">\r\n<p>x</p>",
        "<!-- 2*3 -->\r\ntext<p>y",
        "<!-- 2*3 -->\ntext<p>y",
        "<a*\r>b",
        "<a*\r\n>b",
        "<a\r*\r>b",
        "<a\r\r*b>c",
        "<\r*\n>x",
        "<*>",
        "<>",
        "<<>>",
        "<a<b>c>",
        "x>y<z",
        "<\r>",
        "<a\rb*c\rd>e*f>g",
        "<a\rb*c\nd>e",
        "<a\rb*c\r\nd>e<f>",
        "<b>\r\r\r*</b>",
        "<*\r\r>",
        "",
        "<",
        ">",
        "\r<\r",
    };
    for (const char* c : cases) {
        const QString text = QString::fromUtf8(c);
        SCOPED_TRACE(visible(text).toStdString());
        EXPECT_EQ(HelpPageText::removeTags(text), tagsByPattern(text));
    }
}

TEST(HelpPageText, RemovesTagsAsThePatternDoesForEveryShortText)
{
    // Every text of up to six characters over the characters that matter.
    const QString alphabet = QStringLiteral("<>*\r\na");
    int compared = 0;
    for (int len = 1; len <= 6; ++len) {
        // Holds one index into the alphabet for each character and is counted up like a number in
        // base 6, so each text of this length comes up once.
        std::vector<int> digit(len, 0);
        for (;;) {
            QString text;
            for (int d : digit)
                text += alphabet[d];
            const QString mine = HelpPageText::removeTags(text);
            const QString theirs = tagsByPattern(text);
            // Stops at the first difference. Lengths grow, so the text reported is among the
            // shortest that show it, and thousands of follow-up failures are avoided.
            if (mine != theirs) {
                ADD_FAILURE() << "text " << visible(text).toStdString() << ": scanner "
                              << visible(mine).toStdString() << ", pattern "
                              << visible(theirs).toStdString();
                return;
            }
            ++compared;
            int i = len - 1;
            // Adds one to the last digit and carries to the left: with two digits, 0 5 becomes 1
            // 0. When every digit has wrapped, i falls below 0 and the length is done.
            while (i >= 0 && ++digit[i] == alphabet.size())
                digit[i--] = 0;
            if (i < 0)
                break;
        }
    }
    // The powers of 6 from one to six characters, 55,986 texts in all. This guards against a loop
    // that ends early and passes without having compared everything.
    EXPECT_EQ(compared, 6 + 36 + 216 + 1296 + 7776 + 46656);
}

TEST(HelpPageText, StripsPages)
{
    // Each tag leaves one blank and blanks are not merged, so "<body>Hi</body></html>" gives one
    // blank, Hi and two more. The head is cut at the first "<body", whatever letters follow, so
    // <bodytext> counts as well. References that are not in the table, such as &lt; and &nbsp;,
    // stay as written.
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    } const cases[] = {
        {"head cut, tags blank",
         "<html><head><title>Title</title></head><body>Hi</body></html>", " Hi  "},
        {"capital body", "<HTML><HEAD><TITLE>T</TITLE></HEAD><BODY>Hi</BODY></HTML>", " Hi  "},
        {"longer tag name", "<title>T</title><bodytext>Hi", " Hi"},
        {"no body", "<p>Hi</p> there", " Hi  there"},
        {"begins with body", "<body>x", " x"},
        {"two tags", "<body>A <b>bold</b> word", " A  bold  word"},
        {"tag over two lines", "<body><a\nhref=\"x\">y</a>", "  y "},
        {"stray < merges to the tag's end", "<body>a < b <i>c</i>", " a  c "},
        {"stray < with no >", "<body>a < b", " a < b"},
        {"asterisk keeps the tag (LF)", "<body><img alt=\"2*3\">\n<p>x", " <img alt=\"2*3\">\n x"},
        {"asterisk, CR lets it run on", "<body><img alt=\"2*3\"\r\n><p>x", "   x"},
        {"entity after tags", "<body>&copy; <b>&Eacute;</b>", " \u00A9  \u00C9 "},
        {"escaped tag stays escaped", "<body>&lt;b&gt; &nbsp;", " &lt;b&gt; &nbsp;"},
        {"escaped ampersand", "<body>&amp;copy; &amp;", " &copy; &"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelpPageText::stripHtml(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
}

TEST(HelpPageText, DecodesEveryRowOfTheTable)
{
    // A row added or lost changes this number, so the table cannot shrink unnoticed. It stops the
    // test because the counts below rest on it.
    ASSERT_EQ(std::size(kRows), 77u);
    int exactRows = 0;
    for (const Row& r : kRows) {
        const QString name = QString::fromLatin1(r.name);
        SCOPED_TRACE(r.name);
        const QString shown = ch(r.shown);
        // The brackets and letters placed around the reference show that its neighbours are left
        // alone.
        EXPECT_EQ(HelpPageText::decodeReferences("<" + QString::fromLatin1(r.decimal) + ">"),
                  "<" + shown + ">");
        EXPECT_EQ(HelpPageText::decodeReferences("x&" + name + ";y"), "x" + shown + "y");
        const QString upper = "&" + name.toUpper() + ";";
        const QString lower = "&" + name.toLower() + ";";
        // Take Agrave: &AGRAVE; is no reference and stays text, and &agrave; gives the small
        // letter, so neither may give the capital.
        if (r.exactCase) {
            ++exactRows;
            // A name in another letter case is another letter or nothing.
            if (upper != "&" + name + ";") {
                EXPECT_NE(HelpPageText::decodeReferences(upper), shown);
            }
            // A name that is already in small letters is its own lower form and has to decode, so
            // it is left out here.
            if (lower != "&" + name + ";") {
                EXPECT_NE(HelpPageText::decodeReferences(lower), shown);
            }
        } else {
            EXPECT_EQ(HelpPageText::decodeReferences(upper), shown);
            EXPECT_EQ(HelpPageText::decodeReferences(lower), shown);
        }
    }
    // The other 19 of the 77 rows ignore case.
    EXPECT_EQ(exactRows, 58);
}

TEST(HelpPageText, DecodesReferencesAsTheOneByOneReplacementDoes)
{
    // Decoded text is not read again: "a&amp;amp;b" gives "a&amp;b" and goes no further. An
    // ampersand that starts nothing is kept and the next one gets its own chance, so "&&copy;;"
    // gives an ampersand, the sign and a semicolon.
    struct Case {
        const char* text;
        const char* decoded;
    } const cases[] = {
        {"&copy; &COPY; &Copy;", "\u00A9 \u00A9 \u00A9"},
        {"&Eacute; &eacute; &EACUTE;", "\u00C9 \u00E9 &EACUTE;"},
        {"&#233; &#39; &#039;", "\u00E9 &#39; '"},
        {"&mdash;&#8212;&#8211;", "\u2013\u2013&#8211;"},
        {"&minus;&#8722;", "--"},
        {"&amp;copy; &amp; &AMP;", "&copy; & &"},
        {"&nbsp;&lt;&gt;&#x41;&#65;", "&nbsp;&lt;&gt;&#x41;&#65;"},
        {"&&copy;;", "&\u00A9;"},
        {"&copy", "&copy"},
        {"&;&&;;", "&;&&;;"},
        {"&OElig;&oelig;&OELIG;", "\u0152\u0153&OELIG;"},
        {"&Yuml;&yuml;&#376;", "\u0178\u00FF\u0178"},
        {"a&amp;amp;b", "a&amp;b"},
        {"&quot&quot;", "&quot\""},
        {"&#0039;", "&#0039;"},
        {"&plusmn;&PLUSMN;&iquest;&IQUEST;", "\u00B1\u00B1\u00BF\u00BF"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HelpPageText::decodeReferences(text), QString::fromUtf8(c.decoded));
        // The line above fixes the answer by hand. This one shows that the simple decoder agrees,
        // so a mistake shared by both decoders would still be caught by the table.
        EXPECT_EQ(HelpPageText::decodeReferences(text), decodeOneByOne(text));
    }
}

TEST(HelpPageText, LongLinesGiveTheRightText)
{
    // One tag holding two million characters on one line.
    const QString longTag = "<body>a<" + QString(2'000'000, u'x') + ">b";
    // Two blanks come out, one for the body tag and one for the long tag.
    EXPECT_EQ(HelpPageText::stripHtml(longTag), " a b");

    // A "<" with no ">" after it anywhere.
    const QString unclosed = "<body>a<" + QString(2'000'000, u'x');
    // With no closing bracket the rest is text and has to come through whole.
    EXPECT_EQ(HelpPageText::stripHtml(unclosed), " a<" + QString(2'000'000, u'x'));

    // A comment with an asterisk carried to its end by three hundred thousand carriage
    // returns, every one of which the pattern's repeated group would have to step over.
    QString crs;
    for (int i = 0; i < 300'000; ++i)
        crs += QStringLiteral("*\r");
    // Each asterisk is followed by a carriage return, so the first bracket reaches the end of the
    // comment. All of it becomes one blank, and the short tag gives the other.
    EXPECT_EQ(HelpPageText::removeTags("x<!--" + crs + "-->y<b>z"), "x y z");

    // A long line of many short tags.
    QString many;
    for (int i = 0; i < 200'000; ++i)
        many += QStringLiteral("<i>w");
    // Works on a copy, since replace() changes the string it is called on. Each tag here is the
    // same three characters, so plain replacement gives the right text.
    EXPECT_EQ(HelpPageText::removeTags(many), QString(many).replace(QStringLiteral("<i>"), QStringLiteral(" ")));
}

namespace {

// What the finder stands in for: the page text built whole, then searched.
bool inBuiltText(const QByteArray& page, const QString& keyword)
{
    // Decodes the bytes first and compares without regard to case, UTF-16 unit by unit. That is
    // the behaviour Finder has to match.
    return HelpPageText::stripHtml(QString::fromUtf8(page)).contains(keyword, Qt::CaseInsensitive);
}

// Random pages hold broken UTF-8, NULs and line ends, which would garble a failure message. Bytes
// outside printable ASCII are written as \xC3 and the like.
std::string printable(const QByteArray& bytes)
{
    std::string out;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xC3 is negative. Without this cast it would be
        // printed as a long number filled with F digits.
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            // Needs five characters: a backslash, an x, two digits and the closing NUL.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// A page, a keyword and whether the page's text holds it.
struct FinderCase {
    const char* name;
    // Bytes and not a QString, so that a page can hold invalid UTF-8, which decoding would already
    // have replaced.
    QByteArray page;
    // Stays in UTF-16, so it can be a lone surrogate that no valid UTF-8 could express.
    QString keyword;
    bool found;
};

void expectFinderAndBuiltText(const FinderCase& c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HelpPageText::Finder(c.keyword).foundIn(c.page), c.found);
    // Qt finds an empty string in any text, while Finder finds it in none, so the two cannot be
    // compared here.
    if (!c.keyword.isEmpty()) {
        EXPECT_EQ(inBuiltText(c.page, c.keyword), c.found);
    }
}

} // namespace

// The keyword is matched against the page's text, not its source. In "caf&eac<b></b>ute;" the two
// tags become blanks, which break the reference: "café" is not found, but "caf&eac  ute;" is.
TEST(HelpPageTextFinder, FindsWhatTheBuiltTextHolds)
{
    // Some literals are split, as in "\xBF" "b", because a hex escape would otherwise take the b
    // as a further digit. The page with a NUL gives its length, 9, since it would end at the NUL
    // without it. A tag with an asterisk before CR LF runs on to the next tag's end, which is why
    // "2*3" is gone from one page and kept in its neighbours.
    const FinderCase cases[] = {
        {"reference decoded", "<body>caf&eacute; au lait", QString::fromUtf8("CAFÉ AU"), true},
        {"reference split by a tag", "<body>caf&eac<b></b>ute;", QString::fromUtf8("café"), false},
        {"the split reference stays text", "<body>caf&eac<b></b>ute;", "caf&eac  ute;", true},
        {"reference without its semicolon", "<body>caf&eacute au", "caf&eacute au", true},
        {"escaped ampersand is not decoded again", "<body>&amp;copy;", "&copy;", true},
        {"escaped ampersand gives no sign", "<body>&amp;copy;", QString::fromUtf8("©"), false},
        {"named reference in any case", "<body>&COPY; 2024", QString::fromUtf8("© 2024"), true},
        {"exact-case name in other case stays", "<body>&EACUTE;", QString::fromUtf8("é"), false},
        {"and is found as written, case ignored", "<body>&EACUTE;", "&eacute;", true},
        {"decimal reference", "<body>&#233;t&#039;", QString::fromUtf8("ÉT'"), true},
        {"reference then a tag", "<body>x&copy;<i>y", QString::fromUtf8("© y"), true},
        {"ampersand text", "<body>fish &amp; chips", "FISH & CHIPS", true},
        {"an ampersand in front of a reference", "<body>&&copy;;", QString::fromUtf8("&©;"), true},
        {"a tag is one blank", "<body>a<b>b", "a b", true},
        {"no tag is nothing", "<body>a<b>b", "ab", false},
        {"attribute text is gone", "<body><img alt=\"attrword\">", "attrword", false},
        {"a comment with * on LF lines stays", "<body><!-- 2*3 -->\nword", "2*3", true},
        {"a comment with * before CR LF runs on to the next tag", "<body><!-- 2*3 -->\r\nword<p>after", "2*3", false},
        {"the text after that tag stays", "<body><!-- 2*3 -->\r\nword<p>after", " after", true},
        {"with no tag after it, it stays", "<body><!-- 2*3 -->\r\nword", "2*3 -->", true},
        {"script text is page text", "<body><script>var x = 1;</script>", "var x = 1;", true},
        {"stray < kept", "<body>a < b", "a < b", true},
        {"stray < merges up to a later tag", "<body>a < b <i>c", "a  c", true},
        {"before the body", "<title>headword</title><BODY>x", "headword", false},
        {"no body: all of it", "<title>headword</title>x", "headword", true},
        {"a longer tag name counts as body", "<head>h</head><BodyText>x", "h", false},
        {"a byte order mark at the start is dropped", "\xEF\xBB\xBFword", "word", true},
        {"only there", "\xEF\xBB\xBFword", QString(QChar(0xFEFF)) + "word", false},
        {"elsewhere it is a character", "a\xEF\xBB\xBF" "b", "a" + QString(QChar(0xFEFF)) + "b", true},
        {"invalid bytes each stand for U+FFFD", "<body>caf\xC3<b>", "caf" + QString(QChar(0xFFFD)) + " ", true},
        {"a truncated sequence", "<body>\xE2\x82<b>",
         QString(2, QChar(0xFFFD)) + " ", true},
        {"an overlong form", "<body>\xC0\xAF", QString(2, QChar(0xFFFD)), true},
        {"an encoded surrogate", "<body>\xED\xA0\x80", QString(3, QChar(0xFFFD)), true},
        {"NUL is a character", QByteArray("<body>a\0b", 9), QString("a") + QChar(0) + "b", true},
        {"no case folding beyond one character", "<body>STRASSE", QString::fromUtf8("straße"), false},
        {"final sigma folds to sigma", "<body>ΣΊΣΥΦΟΣ", QString::fromUtf8("σίσυφος"), true},
        {"Kelvin sign is k", "<body>\xE2\x84\xAA" "elvin", "kelvin", true},
        {"long s is s", "<body>\xC5\xBF" "ign", "SIGN", true},
        {"micro sign is Greek mu", "<body>5 &micro;m", QString::fromUtf8("5 μM"), true},
        {"letters beyond the first plane", "<body>\xF0\x90\x90\x80", QString::fromUtf8("\xF0\x90\x90\xA8"), true},
        {"a partial match that restarts", "<body>abababc", "ababc", true},
        {"a partial match at the end", "<body>ababa", "ababc", false},
        {"the whole text", "<body>x", " x", true},
        {"an empty keyword", "<body>x", "", false},
        {"a lone surrogate", "<body>\xF0\x9F\x98\x80", QString(QChar(0xD83D)), true},
        {"a lone surrogate, not there", "<body>x", QString(QChar(0xD83D)), false},
    };
    for (const FinderCase& c : cases)
        expectFinderAndBuiltText(c);
}

TEST(HelpPageTextFinder, AgreesWithTheBuiltTextOnRandomPages)
{
    // Pages put together from the pieces that matter to tags, references,
    // the head, the decoding and letter case.
    const std::vector<QByteArray> pieces = {
        "<", ">", "*", "\r", "\n", "&", ";", "#", "amp", "copy", "COPY", "eacute", "Eacute",
        "#233", "#039", "#39", "mdash", "a", "b", "B", " ", "<b>", "</b>", "<body>", "<BODY",
        "<!--", "-->", "\xC3\xA9", "\xC3\x89", "\xC3", "\xE2\x82", "\xE2\x84\xAA", "\xC5\xBF", "k",
        "\xCF\x83", "\xCF\x82", "\xCE\xA3", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xEF\xBB\xBF",
        QByteArray(1, '\0'), "x", "y"};
    // The fixed start value gives the same pages on each run, so a failure can be repeated.
    std::mt19937 random(1707);
    // Returns 0 to n - 1. n must not be 0, since the remainder would then be undefined.
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    int compared = 0;
    int found = 0;
    for (int i = 0; i < 4000; ++i) {
        QByteArray page;
        // Half the pages start with "<"s that open no tag, enough that the finder
        // gives up scanning each and works out the rest of the page's tags at once.
        if (i % 2)
            page = QByteArray(20, '<') + "*\n";
        // Up to 39 pieces. They may join into something new, such as a reference that one piece
        // begins and another ends, or a UTF-8 sequence cut short by the next piece.
        const std::size_t count = pick(40);
        for (std::size_t p = 0; p < count; ++p)
            page += pieces[pick(pieces.size())];
        // Built once for each page and used both as the source of keywords and as the judge of the
        // answers.
        const QString text = HelpPageText::stripHtml(QString::fromUtf8(page));

        std::vector<QString> keywords;
        // Cuts up to four keywords out of the text itself, so that hits are common. An empty text
        // has no position to pick from, hence the check.
        for (int k = 0; k < 4 && !text.isEmpty(); ++k) {
            const qsizetype from = qsizetype(pick(std::size_t(text.size())));
            // One to six UTF-16 units, fewer at the end of the text. The cut may fall inside a
            // surrogate pair, which makes the keyword start or end with half a character.
            QString part = text.mid(from, qsizetype(1 + pick(6)));
            // Every other keyword is put in capitals, to test that letter case is ignored.
            if (k % 2)
                part = part.toUpper();
            keywords.push_back(part);
        }
        // Two random pieces that need not occur in the page at all; this is where misses come
        // from.
        keywords.push_back(QString::fromUtf8(pieces[pick(pieces.size())] + pieces[pick(pieces.size())]));
        for (const QString& keyword : keywords) {
            if (keyword.isEmpty())
                continue;
            const bool expected = text.contains(keyword, Qt::CaseInsensitive);
            // The first difference ends the test, with the page and the keyword printed so that
            // they can be copied into the table of fixed cases.
            if (HelpPageText::Finder(keyword).foundIn(page) != expected) {
                ADD_FAILURE() << "page " << printable(page) << ", keyword "
                              << printable(keyword.toUtf8()) << ": built text says " << expected;
                return;
            }
            ++compared;
            found += expected ? 1 : 0;
        }
    }
    // Both outcomes came up often.
    EXPECT_GT(found, compared / 4);
    // Hits must make up more than a quarter and less than about 95 percent, that is 3/4 plus 1/5.
    // Otherwise a finder that gave the same answer every time could pass nearly unnoticed.
    EXPECT_LT(found, compared * 3 / 4 + compared / 5);
}

TEST(HelpPageTextFinder, DecodesBytesAsFromUtf8Does)
{
    // Every sequence of up to three bytes over the bytes where UTF-8's rules
    // change, between two letters: the text QString::fromUtf8 makes of it must
    // be found whole.
    const uchar edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                           0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // 24 bytes, so there are 24 texts of one byte, 576 of two and 13,824 of three.
    const int n = int(std::size(edges));
    int compared = 0;
    for (int length = 1; length <= 3; ++length) {
        std::vector<int> digit(std::size_t(length), 0);
        for (;;) {
            QByteArray bytes;
            for (int d : digit)
                bytes += char(edges[d]);
            // The y makes an unfinished sequence run into an ordinary letter, which must come
            // through and not be swallowed. None of the edge bytes is a bracket or an ampersand,
            // so nothing but decoding can change the text.
            const QByteArray page = "<body>x" + bytes + "y";
            // The whole text serves as the keyword, so a single byte decoded differently, or one
            // replacement character too many or too few, makes the search fail.
            const QString text = HelpPageText::stripHtml(QString::fromUtf8(page));
            if (!HelpPageText::Finder(text).foundIn(page)) {
                ADD_FAILURE() << "bytes " << printable(bytes);
                return;
            }
            ++compared;
            int i = length - 1;
            // The same carry as in the test of short texts, here with 24 values for each digit.
            while (i >= 0 && ++digit[std::size_t(i)] == n)
                digit[std::size_t(i--)] = 0;
            if (i < 0)
                break;
        }
    }
    EXPECT_EQ(compared, n + n * n + n * n * n);

    // Four-byte forms at the edges of the planes and beyond them.
    for (const char* bytes : {"\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF0\x8F\xBF\xBF",
                              "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\xF8\x88\x80\x80\x80"}) {
        // Holds no tag, so the search starts at the top and the decoded page is itself the text to
        // find.
        const QByteArray page = QByteArray("x") + bytes + "y";
        // The forms include the first and last characters beyond the basic plane, one past
        // U+10FFFF, an overlong form, one cut short and a five-byte form that UTF-8 does not have.
        EXPECT_TRUE(HelpPageText::Finder(QString::fromUtf8(page)).foundIn(page)) << printable(bytes);
    }
}

TEST(HelpPageTextFinder, CharactersFoldAsTheFinderAssumes)
{
    // Only ASCII letters fold to the letters of "<body" (the head is cut on the
    // bytes), the basic plane folds within itself, and the other planes fold
    // within the same block of 1,024 (so that comparing characters, as the
    // finder does, and comparing UTF-16 units, as QString does, agree).
    for (char32_t c = 0x80; c <= QChar::LastValidCodePoint; ++c) {
        const char32_t f = QChar::toCaseFolded(c);
        // Characters that fold to themselves cannot break any of the three assumptions.
        if (f == c)
            continue;
        // Folding to an ASCII letter is allowed if it is not one of these: the Kelvin sign gives k
        // and the long s gives s. A character that folded to b, say, could make the decoded text
        // show a body tag that a search of the bytes would miss.
        ASSERT_TRUE(f >= 0x80 || QByteArray("<body").indexOf(char(f)) < 0) << int(c);
        // Folding must not change how many UTF-16 units a character takes, or the two ways of
        // comparing would fall out of step.
        ASSERT_EQ(c < 0x10000, f < 0x10000) << int(c);
        if (c >= 0x10000) {
            // With the same leading half, only the trailing unit changes. U+10400 folds to
            // U+10428, and both begin with 0xD801.
            ASSERT_EQ(QChar::highSurrogate(c), QChar::highSurrogate(f)) << int(c);
        }
    }
}

TEST(HelpPageTextFinder, StaysLinearOnHostilePages)
{
    // Handling each of a million brackets by its own scan to the end would take about a million
    // times a million steps. The test checks answers and measures no time, so such a walk would
    // show as a run that hardly ends.
    constexpr qsizetype size = 1'000'000;
    // In the first page the asterisk before a plain line feed stops each bracket, so all stay
    // text. In the third, a carriage return follows the asterisk, so the first bracket reaches the
    // end of <b> and everything up to there is one blank, which gives " word". The keywords of
    // 1,000 letters and a b would cost about a thousand million comparisons if each position
    // started afresh.
    const FinderCase cases[] = {
        // Every "<" scans to the "*" and the line end before it is known to open no tag.
        {"<s that open no tag", QByteArray(size, '<') + "*\nword", "< *\nword", false},
        {"and the text after them", QByteArray(size, '<') + "*\nword", "<<*\nword", true},
        {"a tag after them all", QByteArray(size, '<') + "*\r\n<b>word", " word", true},
        {"carriage returns carry every < to the end", QByteArray("<\r*").repeated(size / 3) + "<i", "*<\r", true},
        {"and no further", QByteArray("<\r*").repeated(size / 3) + "<i", "< i", false},
        {"ampersands that start nothing", QByteArray(size, '&') + "amp;", "&&&", true},
        {"a partial match everywhere", QByteArray(size, 'a') + "b", QString(1000, u'a') + "b", true},
        {"a partial match that never ends", QByteArray(size, 'a'), QString(1000, u'a') + "b", false},
        {"tags without end", QByteArray("<body>") + QByteArray(size, '<') + "*", "<*", true},
    };
    // Builds the page text as well, so removing tags and decoding references also have to cope
    // with pages of this size.
    for (const FinderCase& c : cases)
        expectFinderAndBuiltText(c);
}
