#pragma once

#include <QString>
#include <QTemporaryDir>

// A small help folder written into a scratch directory: nested chapters, pages of every
// kind, an index, and a file beside the folder that no reference may reach.
//
// Contents (paths as the contents list stores them):
//   helpbook/chapter[1] "Getting Started"
//     helpbook/chapter[1]/page[1] "Welcome" intro.htm
//     (a comment and a <note/> element, which list nothing)
//     helpbook/chapter[1]/chapter[1] "Tools/Extras"
//       .../chapter[1]/page[1] "First Steps" "tools/first steps.htm"
//       .../chapter[1]/page[2] "Deep" tools/deep.htm (element written <Page>)
//   helpbook/page[1] "Home" home.htm
//   helpbook/chapter[2] "Reference"
//     page "Notes" notes.txt, "Web" http://example.com/a%20b, "Script" QVScript:Open%20Log,
//     "Anchor" #top, "No Source" (no source attribute)
//   helpbook/chapter[3] "Reference" (same name) with page "Second" second.htm
//   helpbook/chapter[4] "Empty"
class HelpFixture {
public:
    HelpFixture();

    QString root() const { return dir_.path(); }
    QString folder() const { return folder_; }
    QString file(const QString& relative) const { return folder_ + "/" + relative; }
    // The file beside the help folder.
    QString outside() const { return dir_.path() + "/outside.htm"; }

    static QByteArray page(const QString& title, const QByteArray& body);

private:
    QTemporaryDir dir_;
    QString folder_;
};
