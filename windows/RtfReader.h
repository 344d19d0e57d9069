#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Fills doc from RTF text. Never fails: unknown or broken input shows what can be recovered;
// text without an RTF header keeps its line breaks.
void rtfToDocument(const QByteArray& rtf, QTextDocument* doc);

// Loads an RTF file into doc. False when the path is not a regular file of sane size,
// cannot be read, or yields no text.
bool loadRtfFile(const QString& path, QTextDocument* doc);
