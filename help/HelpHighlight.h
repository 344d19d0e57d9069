#pragma once

#include <QString>

// The highlighted copy of a help page that a search result opens.
class HelpHighlight {
public:
    // The keyword with the characters that mean something in a pattern escaped.
    static QString ConvertSafeText(const QString& text);
    // The page text with every occurrence of the keyword outside tags, from "<body" on,
    // replaced by the keyword in capitals, bold on yellow; "" when it cannot be made.
    static QString SearchHighlight(const QString& keyword, const QString& file);
    // The same on text already read.
    static QString highlightText(const QString& keyword, const QString& page);
};
