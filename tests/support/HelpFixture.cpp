/*
 * Fills a scratch directory with a small help folder for tests. The constructor does all the
 * writing: the contents list, the index, the pages they name, some files in other formats, then a
 * file beside the folder and a link to it. Paths inside the folder come from file(), which
 * prefixes folder_, and page() wraps each HTML body. folder_ is built from the path of dir_, so
 * dir_ has to stay declared before it.
 */
#include "support/HelpFixture.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QImage>

// The title goes in without HTML escaping, so a "&" or "<" in it would be read as markup.
QByteArray HelpFixture::page(const QString& title, const QByteArray& body)
{
    return "<html><head><title>" + title.toUtf8() + "</title></head>\n<body>" + body + "</body></html>\n";
}

HelpFixture::HelpFixture()
    : folder_(dir_.path() + "/Help")
{
    writeFile(file("qvtoc.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <chapter name="Getting Started">
    <page name="Welcome" source="intro.htm" key="start" desc="First page"/>
    <!-- a comment lists nothing -->
    <note name="not listed"/>
    <chapter name="Tools/Extras">
      <page name="First Steps" source="tools/first steps.htm"/>
      <Page name="Deep" source="tools/deep.htm"/>
    </chapter>
  </chapter>
  <page name="Home" source="home.htm"/>
  <chapter name="Reference">
    <page name="Notes" source="notes.txt"/>
    <page name="Web" source="http://example.com/a%20b"/>
    <page name="Script" source="QVScript:Open%20Log"/>
    <page name="Anchor" source="#top"/>
    <page name="No Source"/>
  </chapter>
  <chapter name="Reference">
    <page name="Second" source="second.htm"/>
  </chapter>
  <chapter name="Empty"/>
</helpbook>
)");
    // "first%20steps.htm" names the same file that the contents list writes with a plain space.
    // The mixed case matters for sorting: ignoring case, "about" comes before "Above", while a
    // case-sensitive sort reverses them.
    writeFile(file("qvindex.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<helpindex>
  <topic name="Abacus" source="intro.htm"/>
  <topic name="about" source="tools/first%20steps.htm"/>
  <group><topic name="Nested" source="home.htm"/></group>
  <Topic name="Above" source="tools/deep.htm"/>
  <topic name="Web link" source="https://example.com/"/>
</helpindex>
)");
    writeFile(file("home.htm"), page("Home", "<h1>Home</h1><p><a href=\"intro.htm\">Welcome</a></p>"));
    writeFile(file("intro.htm"),
              page("Welcome", "<h1 id=\"top\">Welcome</h1>"
                              "<p><a href=\"tools/deep.htm\">deep</a> <a href=\"http://example.com/\">web</a> "
                              "<a href=\"../outside.htm\">out</a> <a href=\"#top\">top</a> "
                              "<a href=\"QVScript:Run%20It\">script</a> <a href=\"javascript:x('http://a')\">js</a></p>"));
    writeFile(file("tools/first steps.htm"), page("First Steps", "<p>First steps.</p>"));
    writeFile(file("tools/deep.htm"), page("Deep", "<p>Deep page. <a href=\"../home.htm\">home</a></p>"));
    writeFile(file("second.htm"), page("Second", "<p>Second.</p>"));
    writeFile(file("notes.txt"), "Plain <b>notes</b>\n");
    writeFile(file("Readme.TXT"), "Read me\n");
    writeFile(file("manual.pdf"), "%PDF-1.4\n");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(file("diagram.PNG"), "PNG");
    writeFile(outside(), page("Outside", "<p>Outside the help folder.</p>"));
    // The link's own path lies inside the help folder, but its canonical path is outside.htm.
    QFile::link(outside(), file("link-out.htm"));
}
