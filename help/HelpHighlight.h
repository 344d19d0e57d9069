#pragma once

#include <QString>

// The highlighted copy of a page opened from the search results: every
// occurrence of the keyword in the text of the page (from its body on), letter
// case ignored, becomes the keyword in capitals, bold on a yellow background.
class HelpHighlight {
public:
    // The markup that stands for one occurrence of the keyword.
    static QString markup(const QString& keyword);

    // The page with the keyword highlighted. The keyword is literal text (no
    // character of it has a pattern meaning) and is HTML-escaped in the markup.
    // Occurrences that touch a tag or a character reference, that stand before
    // the "<body", or after which the next angle bracket is a ">", are left as
    // they are. An empty keyword highlights nothing.
    static QString highlight(const QString& html, const QString& keyword);

    // The same on a page file of the help folder, read under the folder's file rules;
    // "" when the file cannot be read.
    static QString SearchHighlight(const QString& keyword, const QString& file);
};
