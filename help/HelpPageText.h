#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

// The plain text of a help page, as the full-text search compares it: the page
// from its body on, every tag replaced by one blank, a fixed table of character
// references decoded. The text is only ever searched, never shown.
class HelpPageText {
public:
    // The whole extraction: cutHead, then removeTags, then decodeReferences.
    static QString stripHtml(const QString& html);

    // Index of the first "<body" (any letter case), or 0 when there is none.
    static qsizetype bodyStart(QStringView html);

    // The text from its first "<body" on; the whole text when it has none.
    static QString cutHead(const QString& html);

    // Replaces every tag by one blank. A tag runs from "<" to the nearest ">"
    // with no "*" between them; a carriage return on the way lets the tag run
    // on past an asterisk to a ">" further on. Linear in the text's length.
    static QString removeTags(QStringView text);

    // Decodes the reference table (decimal and named forms), then "&amp;".
    static QString decodeReferences(QStringView text);

    // Looks for one keyword in the plain text of pages given as their stored
    // bytes: foundIn(page) is stripHtml(QString::fromUtf8(page)).contains(keyword,
    // Qt::CaseInsensitive), worked out in one pass over the bytes, without
    // building the text. An empty keyword is found nowhere.
    class Finder {
    public:
        explicit Finder(const QString& keyword);
        bool foundIn(QByteArrayView page) const;

    private:
        bool foundInText(QByteArrayView page) const;

        QString keyword_;
        bool wholeCharacters_;         // false: a lone surrogate, searched in the built text
        std::vector<char32_t> folded_; // the keyword's characters, case-folded
        std::vector<int> fallback_;    // for each prefix of folded_, its longest proper border
        // The bytes at which a match can begin (besides those of markup).
        char lowerFirst_ = '<';
        char upperFirst_ = '<';
        bool stopAtNonAscii_ = false;
    };
};
