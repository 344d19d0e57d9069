#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>

// One page element of the contents file as the search reads it: an absent attribute is
// empty text.
struct HelpTopic {
    QString name;
    QString source;
    QString key;
    QString desc;
};

// A parsed contents file ("qvtoc.xml", root "helpbook") or index file ("qvindex.xml",
// root "helpindex"): its listing with element paths, and the page of a relative path.
class HelpContents {
public:
    enum class LoadResult { Ok, Missing, BadXml };

    // One listed child: a chapter or a page of the contents, or a topic of the index.
    struct Entry {
        enum class Kind { Chapter, Page, Topic };
        Kind kind = Kind::Page;
        QString name;
        QString path;   // "helpbook/chapter[2]/page[1]", "helpindex/topic[3]"
        QString source; // pages and topics
        pugi::xml_node node;
        int position = 0; // 0-based among all child nodes of the parent
    };

    // Parses the file whole. A file that is missing, not a regular file or larger than
    // the help's size limit is Missing, and the document held before stays; a file that
    // is not well-formed XML is BadXml, and the held document is dropped.
    LoadResult load(const QString& file);
    bool isLoaded() const { return doc_ != nullptr; }
    pugi::xml_node root() const;

    // The chapter and page children of a contents element, in document order, element
    // names compared ignoring case. parentPath is the element's own path ("helpbook"
    // for the root).
    static QList<Entry> contentsChildren(const pugi::xml_node& parent, const QString& parentPath);
    // The topic children of the index root.
    QList<Entry> indexTopics() const;

    // Every "page" element at any depth, in document order; names compare exactly here,
    // so "Page" is listed in the contents but never searched.
    QList<HelpTopic> pageTopics() const;

    // The first page element, in document order, whose source is exactly relative.
    pugi::xml_node pageFor(const QString& relative) const;
    // Names from the outermost chapter down to the page; empty when no page has that source.
    QStringList chainFor(const QString& relative) const;
    // The contents name of the page, or fallback when no page has that source.
    QString titleFor(const QString& relative, const QString& fallback) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};
