/*
 * Converts RTF bytes into formatted text in a QTextDocument. loadRtfFile() checks and reads a
 * file, and rtfToDocument() clears the document and runs a parser over the bytes in a single pass.
 * Braces save and restore the formatting state, control words change it or produce characters, and
 * character() gathers neighbouring characters of one look into a run that flush() inserts. Skipped
 * groups and the colour table are tracked by the depth at which they began. Malformed input raises
 * no error: the parser ignores what it cannot use and reads on.
 */
#include "windows/RtfReader.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

// In bytes; a file of exactly this size is still accepted.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Real documents nest a few dozen groups; deeper groups share the innermost saved state
// so that hostile nesting costs no memory.
constexpr int kMaxSavedGroups = 256;
// Later colours are dropped, and text that refers to them gets the default colour.
constexpr int kMaxColors = 1024;
// Longer names are no RTF words; they are read whole and ignored.
constexpr std::size_t kMaxWordLength = 32;
// Digits are added only while the value is below this limit, so the largest result is 99999999 *
// 10 + 9 = 999999999, which fits an int and can be negated.
constexpr int kParamLimit = 100000000;

// What a control word does rather than how it is spelled: many names share Destination, and the
// names for single characters share Symbol.
enum class Word {
    Par,
    Line,
    Tab,
    Cell,
    Row,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Plain,
    Pard,
    FontSize,
    ColorIndex,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Unicode,
    UnicodeSkip,
    Bin,
    Red,
    Green,
    Blue,
    ColorTable,
    Destination,
    Symbol,
};

// The symbol is read only for Word::Symbol; the other entries leave it 0.
struct WordEntry {
    std::string_view name;
    Word word;
    char16_t symbol = 0;
};

// Sorted by name for the binary search. Destinations listed here hold no readable text.
constexpr std::array kWords = {
    WordEntry{"b", Word::Bold},
    WordEntry{"bin", Word::Bin},
    WordEntry{"blue", Word::Blue},
    WordEntry{"bullet", Word::Symbol, u'\u2022'},
    WordEntry{"cell", Word::Cell},
    WordEntry{"cf", Word::ColorIndex},
    WordEntry{"colortbl", Word::ColorTable},
    WordEntry{"datastore", Word::Destination},
    WordEntry{"emdash", Word::Symbol, u'\u2014'},
    WordEntry{"endash", Word::Symbol, u'\u2013'},
    WordEntry{"fldinst", Word::Destination},
    WordEntry{"fonttbl", Word::Destination},
    WordEntry{"footer", Word::Destination},
    WordEntry{"footerf", Word::Destination},
    WordEntry{"footerl", Word::Destination},
    WordEntry{"footerr", Word::Destination},
    WordEntry{"fs", Word::FontSize},
    WordEntry{"green", Word::Green},
    WordEntry{"header", Word::Destination},
    WordEntry{"headerf", Word::Destination},
    WordEntry{"headerl", Word::Destination},
    WordEntry{"headerr", Word::Destination},
    WordEntry{"i", Word::Italic},
    WordEntry{"info", Word::Destination},
    WordEntry{"ldblquote", Word::Symbol, u'\u201C'},
    WordEntry{"line", Word::Line},
    WordEntry{"listoverridetable", Word::Destination},
    WordEntry{"listtable", Word::Destination},
    WordEntry{"lquote", Word::Symbol, u'\u2018'},
    WordEntry{"objdata", Word::Destination},
    WordEntry{"par", Word::Par},
    WordEntry{"pard", Word::Pard},
    WordEntry{"pict", Word::Destination},
    WordEntry{"plain", Word::Plain},
    WordEntry{"pn", Word::Destination},
    WordEntry{"qc", Word::AlignCenter},
    WordEntry{"qj", Word::AlignJustify},
    WordEntry{"ql", Word::AlignLeft},
    WordEntry{"qr", Word::AlignRight},
    WordEntry{"rdblquote", Word::Symbol, u'\u201D'},
    WordEntry{"red", Word::Red},
    WordEntry{"revtbl", Word::Destination},
    WordEntry{"row", Word::Row},
    WordEntry{"rquote", Word::Symbol, u'\u2019'},
    WordEntry{"rsidtbl", Word::Destination},
    WordEntry{"stylesheet", Word::Destination},
    WordEntry{"tab", Word::Tab},
    WordEntry{"themedata", Word::Destination},
    WordEntry{"u", Word::Unicode},
    WordEntry{"uc", Word::UnicodeSkip},
    WordEntry{"ul", Word::Underline},
    WordEntry{"ulnone", Word::UnderlineNone},
};
// An entry out of order would make the binary search miss words, so it stops the build instead.
static_assert(std::is_sorted(kWords.begin(), kWords.end(),
                             [](const WordEntry& a, const WordEntry& b) { return a.name < b.name; }));

// Matches the whole name with case respected; null means the word is unknown and gets ignored.
const WordEntry* findWord(std::string_view name)
{
    const auto it = std::lower_bound(kWords.begin(), kWords.end(), name,
                                     [](const WordEntry& e, std::string_view n) { return e.name < n; });
    return (it != kWords.end() && it->name == name) ? &*it : nullptr;
}

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; 0 marks the unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// For example byte 0x93 reads entry 0x13 of the table and gives U+201C, a left double quote. An
// unassigned byte gives 0, which character() drops.
char16_t fromCp1252(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// ASCII only and independent of the locale, so a byte from 0x80 up always ends a control word.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is no hex digit, which hexCharacter() uses to stop.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What a group saves and restores.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0: the document's default size
    int color = 0;      // index into the colour table; 0 and unknown indexes: default colour
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;

    // Compares just the fields charFormat() uses. Alignment belongs to the paragraph and
    // unicodeSkip to parsing, so a change in either need not split a run of text.
    bool sameLook(const GroupState& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline
               && halfPoints == o.halfPoints && color == o.color;
    }
    // Used for \plain: the look returns to the defaults, while the skip count and the paragraph's
    // alignment survive.
    void resetCharacter()
    {
        const int skip = unicodeSkip;
        const Qt::Alignment align = alignment;
        *this = GroupState();
        unicodeSkip = skip;
        alignment = align;
    }
};

// RTF starts with "{\rtf", after optional white space.
bool hasRtfHeader(const QByteArray& data)
{
    qsizetype at = 0;
    while (at < data.size() && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    // Input that is empty or all white space leaves an empty view here, which simply does not
    // match.
    return QByteArrayView(data).sliced(at).startsWith("{\\rtf");
}

// Parses one byte array into one document, for a single run(). It keeps a reference to the bytes,
// so the array must outlive the parser. Since m_pos moves past each byte before it is handled,
// every turn of the main loop makes progress.
class RtfParser {
public:
    RtfParser(const QByteArray& rtf, QTextDocument* doc) : m_data(rtf), m_cursor(doc), m_keepLineEnds(!hasRtfHeader(rtf))
    {
    }

    void run()
    {
        // Groups all the insertions into one edit, so the document reports its change once at the
        // end and not for each run.
        m_cursor.beginEditBlock();
        const qsizetype n = m_data.size();
        while (m_pos < n) {
            const char c = m_data[m_pos++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            // Line ends in the source are not text in RTF, and they do not use up the fallback
            // count either.
            case '\r':
            case '\n':
                // Text without an RTF header keeps its lines; a CR LF pair is one line end.
                if (m_keepLineEnds && !(c == '\n' && m_pos >= 2 && m_data[m_pos - 2] == '\r'))
                    paragraph();
                break;
            default:
                // Comes before the colour table test, so a fallback character is dropped wherever
                // it stands.
                if (skipsFallback())
                    break;
                // Inside the table only the semicolon matters, as it closes a colour entry; other
                // plain characters are discarded.
                if (inColorTable()) {
                    if (c == ';')
                        endColor();
                    break;
                }
                character(fromCp1252(static_cast<unsigned char>(c)));
                break;
            }
        }
        // The last paragraph has no mark of its own and the closing brace has already restored
        // the outer state, so it keeps the alignment its text was written in.
        endParagraph(m_textSinceParagraph ? m_textAlignment : m_state.alignment);
        m_cursor.endEditBlock();
    }

private:
    // A start depth of -1 means off. Deeper groups are covered too, because their depth is larger
    // than the one stored.
    bool skipping() const { return m_skipFrom >= 0 && m_depth >= m_skipFrom; }
    bool inColorTable() const { return m_colorTableFrom >= 0 && m_depth >= m_colorTableFrom; }
    bool showsText() const { return !skipping() && !inColorTable(); }

    // The fallback text after \uN counts characters, control words and symbols alike.
    bool skipsFallback()
    {
        if (m_fallbackLeft <= 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    // A brace ends any pending fallback, so the count cannot reach into or out of a group.
    void openGroup()
    {
        m_fallbackLeft = 0;
        ++m_depth;
        // Each open group is either saved or counted, so m_saved.size() + m_unsavedGroups equals
        // m_depth. closeGroup() relies on this when it pops without testing for an empty stack.
        if (m_saved.size() < kMaxSavedGroups)
            m_saved.push_back(m_state);
        else
            ++m_unsavedGroups;
    }

    void closeGroup()
    {
        m_fallbackLeft = 0;
        if (m_depth == 0)
            return; // stray brace
        --m_depth;
        // The unsaved groups are the innermost ones, so they close first. With 260 groups open,
        // the first 4 closing braces only lower the counter and the formatting stays; the 5th
        // restores the last saved state.
        if (m_unsavedGroups > 0) {
            --m_unsavedGroups;
        } else {
            m_state = m_saved.back();
            m_saved.pop_back();
        }
        // Skipping that began at depth 2 ends when the depth falls to 1. When it is off, the
        // stored -1 is below any depth and the test fails.
        if (m_depth < m_skipFrom)
            m_skipFrom = -1;
        if (m_depth < m_colorTableFrom)
            m_colorTableFrom = -1;
    }

    // Marks the current group, including its nested groups, as unreadable until closeGroup()
    // leaves it.
    void startSkipping()
    {
        if (m_skipFrom < 0)
            m_skipFrom = m_depth;
    }

    // Entered with m_pos just behind the backslash. A letter starts a control word; any other
    // character is a one-character symbol.
    void controlSequence()
    {
        const qsizetype n = m_data.size();
        if (m_pos >= n)
            return; // trailing backslash
        const char c = m_data[m_pos];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        // Consumed before the skipping test, so an escaped brace in a skipped group is not later
        // counted as a real one.
        ++m_pos;
        if (c == '\'') {
            hexCharacter();
            return;
        }
        if (skipping() || skipsFallback())
            return;
        switch (c) {
        case '*':
            startSkipping();
            break;
        case '\\':
        case '{':
        case '}':
            // This test only spares a call, since character() itself drops text inside the colour
            // table.
            if (!inColorTable())
                character(char16_t(c));
            break;
        case '~':
            character(u'\u00A0');
            break;
        case '-':
            character(u'\u00AD');
            break;
        case '_':
            character(u'\u2011');
            break;
        // A backslash before a line end acts like \par. If the line end is CR LF, the LF left
        // behind is ignored by run() and makes no second paragraph.
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;
        }
    }

    // Reads the digits before deciding whether to show anything, so they never turn up as text.
    // For example \'93 gives 0x93 and then U+201C. With fewer than two digits no character
    // results, though the escape still counts as one fallback unit.
    void hexCharacter()
    {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_data.size()) {
            const int h = hexValue(m_data[m_pos]);
            if (h < 0)
                break;
            value = value * 16 + h;
            ++digits;
            ++m_pos;
        }
        if (skipping() || skipsFallback())
            return;
        if (digits == 2)
            character(fromCp1252(static_cast<unsigned char>(value)));
    }

    // Reads the name, an optional signed number and one delimiting space, then decides whether the
    // word applies. The whole word is consumed in every case, even when it is skipped or unknown.
    void controlWord()
    {
        const qsizetype n = m_data.size();
        const qsizetype start = m_pos;
        while (m_pos < n && isLetter(m_data[m_pos]))
            ++m_pos;
        const std::size_t length = std::size_t(m_pos - start);

        bool hasParam = false;
        bool negative = false;
        int param = 0;
        // A minus sign belongs to the word only when a digit follows; in "\b-x" it stays in the
        // text.
        if (m_pos + 1 < n && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        // Digits beyond the limit are still consumed, otherwise the tail of an overlong number
        // would appear as text.
        while (m_pos < n && isDigit(m_data[m_pos])) {
            hasParam = true;
            if (param < kParamLimit)
                param = param * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            param = -param;
        // One space ends the word and is not text; a second space is shown.
        if (m_pos < n && m_data[m_pos] == ' ')
            ++m_pos;

        const WordEntry* entry = length <= kMaxWordLength
                                     ? findWord(std::string_view(m_data.constData() + start, length))
                                     : nullptr;
        // Tested ahead of skipping, because binary data inside a skipped group must be jumped over
        // as well or its bytes would be read as braces. The jump is capped at the end of the
        // input.
        if (entry && entry->word == Word::Bin) {
            // Binary data may hold any byte, braces included, and is never text.
            if (hasParam && param > 0)
                m_pos += std::min<qsizetype>(param, n - m_pos);
            // The word and its data together count as one fallback unit; the result does not
            // matter, as nothing is shown either way.
            skipsFallback();
            return;
        }
        // The order matters: an unknown word must still use up a fallback unit, so !entry is
        // tested last.
        if (skipping() || skipsFallback() || !entry)
            return;
        if (inColorTable()) {
            colorTableWord(entry->word, hasParam ? param : 0);
            return;
        }
        apply(*entry, hasParam, param);
    }

    // Collects the parts of the entry being read, each clamped to 0..255; endColor() stores them.
    // Other words in the table have no effect.
    void colorTableWord(Word word, int param)
    {
        const int component = std::clamp(param, 0, 255);
        switch (word) {
        case Word::Red:
            m_red = component;
            m_colorGiven = true;
            break;
        case Word::Green:
            m_green = component;
            m_colorGiven = true;
            break;
        case Word::Blue:
            m_blue = component;
            m_colorGiven = true;
            break;
        default:
            break;
        }
    }

    // An entry without any component becomes an invalid QColor, meaning the default colour. So
    // "{\colortbl;\red255\green0\blue0;}" stores an invalid colour at index 0 and red at index 1.
    void endColor()
    {
        if (int(m_colors.size()) < kMaxColors)
            m_colors.push_back(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
        // Reset for the next entry, which may leave out some components.
        m_red = m_green = m_blue = 0;
        m_colorGiven = false;
    }

    void apply(const WordEntry& entry, bool hasParam, int param)
    {
        // A switch word without a number turns the format on: \b and \b1 mean bold, \b0 ends it.
        const bool on = !hasParam || param != 0;
        switch (entry.word) {
        case Word::Par:
        case Word::Row:
            paragraph();
            break;
        case Word::Line:
            // Breaks the line inside the same paragraph, so alignment stays shared.
            character(QChar::LineSeparator);
            break;
        // Tables are flattened: each cell ends in a tab and each row ends a paragraph.
        case Word::Tab:
        case Word::Cell:
            character(u'\t');
            break;
        case Word::Bold:
            m_state.bold = on;
            break;
        case Word::Italic:
            m_state.italic = on;
            break;
        case Word::Underline:
            m_state.underline = on;
            break;
        case Word::UnderlineNone:
            m_state.underline = false;
            break;
        case Word::Plain:
            m_state.resetCharacter();
            break;
        case Word::Pard:
            m_state.alignment = Qt::AlignLeft;
            break;
        case Word::FontSize:
            // The number is in half points, so \fs24 becomes 12 points, and the cap of 1000 means
            // 500 points. A missing, zero or negative number leaves the size unchanged.
            if (hasParam && param > 0)
                m_state.halfPoints = std::min(param, 1000);
            break;
        case Word::ColorIndex:
            // \cf without a number, or with a negative one, selects index 0 and so the default
            // colour.
            m_state.color = std::max(param, 0);
            break;
        case Word::AlignLeft:
            m_state.alignment = Qt::AlignLeft;
            break;
        case Word::AlignCenter:
            m_state.alignment = Qt::AlignHCenter;
            break;
        case Word::AlignRight:
            m_state.alignment = Qt::AlignRight;
            break;
        case Word::AlignJustify:
            m_state.alignment = Qt::AlignJustify;
            break;
        case Word::Unicode:
            if (hasParam) {
                const int code = param < 0 ? param + 65536 : param;
                character(code >= 0 && code <= 0xFFFF ? char16_t(code) : u'\uFFFD');
                // Set after the character is handled, so the count applies to what follows.
                m_fallbackLeft = m_state.unicodeSkip;
            }
            break;
        case Word::UnicodeSkip:
            if (hasParam)
                m_state.unicodeSkip = std::max(param, 0);
            break;
        case Word::ColorTable:
            // A new table replaces an earlier one, and it stays open until the group holding this
            // word closes.
            m_colors.clear();
            m_red = m_green = m_blue = 0;
            m_colorGiven = false;
            m_colorTableFrom = m_depth;
            break;
        case Word::Destination:
            startSkipping();
            break;
        case Word::Symbol:
            character(entry.symbol);
            break;
        // \bin is dealt with in controlWord(), and colour components mean nothing outside the
        // colour table.
        case Word::Bin:
        case Word::Red:
        case Word::Green:
        case Word::Blue:
            break;
        }
    }

    // All text passes through here. It filters by skipping state, joins surrogate halves and
    // starts a new run whenever the look changes.
    void character(char16_t ch)
    {
        if (!showsText())
            return;
        // Control characters and the characters the document uses for its own structure
        // would change the document's shape rather than its text.
        if ((ch < 0x20 && ch != u'\t') || ch == 0x7F || ch == 0xFDD0 || ch == 0xFDD1
            || ch == QChar::ParagraphSeparator)
            return;
        // The first half of a pair is held back until its partner arrives: 0xD83D followed by
        // 0xDE00 forms U+1F600. If something else comes, dropLoneSurrogate() puts the replacement
        // character in its place.
        if (QChar::isHighSurrogate(ch)) {
            dropLoneSurrogate();
            m_highSurrogate = ch;
            return;
        }
        // The waiting run must be inserted with its old look before text of the new look is added.
        if (!m_pending.isEmpty() && !m_pendingState.sameLook(m_state)) {
            dropLoneSurrogate();
            flush();
        }
        if (m_pending.isEmpty())
            m_pendingState = m_state;
        // Remembered for the end of run(), where the state the text was written in may already be
        // gone.
        m_textSinceParagraph = true;
        m_textAlignment = m_state.alignment;
        if (QChar::isLowSurrogate(ch)) {
            if (m_highSurrogate) {
                m_pending.append(QChar(m_highSurrogate));
                m_pending.append(QChar(ch));
                m_highSurrogate = 0;
            } else {
                // A second half without a first one cannot be shown.
                m_pending.append(QChar::ReplacementCharacter);
            }
            return;
        }
        dropLoneSurrogate();
        m_pending.append(QChar(ch));
    }

    // Called wherever the waiting half can no longer find its partner, so the document never
    // receives half a pair.
    void dropLoneSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            // The replacement character may be the first of its run, so the run's look has to be
            // fixed here too.
            if (m_pending.isEmpty())
                m_pendingState = m_state;
            m_pending.append(QChar::ReplacementCharacter);
        }
    }

    // Colour indexes are resolved only now, against the table as it stands at this moment.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, charFormat(m_pendingState));
        m_pending.clear();
    }

    QTextCharFormat charFormat(const GroupState& s) const
    {
        // Only deviations are set; whatever stays unset follows the document's defaults.
        QTextCharFormat format;
        if (s.bold)
            format.setFontWeight(QFont::Bold);
        if (s.italic)
            format.setFontItalic(true);
        if (s.underline)
            format.setFontUnderline(true);
        if (s.halfPoints > 0)
            format.setFontPointSize(s.halfPoints / 2.0);
        // Index 0, an index past the table and an entry without components all leave the default
        // colour.
        if (s.color > 0 && s.color < int(m_colors.size()) && m_colors[std::size_t(s.color)].isValid())
            format.setForeground(QBrush(m_colors[std::size_t(s.color)]));
        return format;
    }

    // Inserts the waiting text before formatting the block, so that nothing of this paragraph can
    // slip into the next one.
    void endParagraph(Qt::Alignment alignment)
    {
        dropLoneSurrogate();
        flush();
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setAlignment(alignment);
        m_cursor.setBlockFormat(block);
    }

    void paragraph()
    {
        if (!showsText())
            return;
        // The alignment in force at the paragraph's end applies to all of it. The new block starts
        // as a copy, and its own end sets the alignment again.
        endParagraph(m_state.alignment);
        m_cursor.insertBlock();
        m_textSinceParagraph = false;
    }

    const QByteArray& m_data;
    // The next unread byte; it never goes beyond the size of m_data.
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    const bool m_keepLineEnds;

    GroupState m_state;
    std::vector<GroupState> m_saved;
    // Counts every open group, including those whose state was not saved.
    qsizetype m_depth = 0;
    qsizetype m_unsavedGroups = 0;
    qsizetype m_skipFrom = -1;
    qsizetype m_colorTableFrom = -1;
    int m_fallbackLeft = 0;

    std::vector<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colorGiven = false;

    // Text not yet inserted, all of it in the look held by m_pendingState.
    QString m_pending;
    GroupState m_pendingState;
    char16_t m_highSurrogate = 0;
    bool m_textSinceParagraph = false;
    Qt::Alignment m_textAlignment = Qt::AlignLeft;
};

} // namespace

// Replaces the document's whole content. Undo is off during the load so that no history of it is
// kept, and the earlier setting returns afterwards. Input without an RTF header goes through the
// same parser.
void rtfToDocument(const QByteArray& rtf, QTextDocument* doc)
{
    if (!doc)
        return;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    RtfParser(rtf, doc).run();
    doc->setUndoRedoEnabled(undo);
}

// Returns true only when the document ends up with visible text. Every failure clears a given
// document, so no earlier content remains beside a false result.
bool loadRtfFile(const QString& path, QTextDocument* doc)
{
    if (!doc)
        return false;
    const QFileInfo info(path);
    QFile file(path);
    // Folders and missing paths fail isFile(), and the size is checked before anything is read.
    if (!info.isFile() || info.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly)) {
        doc->clear();
        return false;
    }
    // The file may have grown since it was looked at.
    const QByteArray rtf = file.read(kMaxFileSize + 1);
    // The read asks for one byte more than allowed, so a size above the limit reveals that the
    // file is too large.
    if (rtf.size() > kMaxFileSize || file.error() != QFileDevice::NoError) {
        doc->clear();
        return false;
    }
    rtfToDocument(rtf, doc);
    // A file that holds only white space or skipped groups counts as a failed load.
    if (doc->toPlainText().trimmed().isEmpty()) {
        doc->clear();
        return false;
    }
    return true;
}
