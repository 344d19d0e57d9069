#pragma once

#include <QString>
#include <QtGlobal>

// Numbers read from text: the decimal number at the start of the text, with an
// optional sign and fraction; anything else reads as 0.
double textToNumber(const QString& text);

// The same, truncated toward zero and saturated to the 64-bit range.
qint64 textToInt64(const QString& text);
