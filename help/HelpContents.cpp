/*
 * Parses a help XML file with pugixml and answers listings and lookups from the tree it holds. A
 * successful load replaces that tree, and the other methods read it without changing it. Lookups
 * by relative path go through one XPath query, which both the chain of names and the title build
 * on. With no document held, listings come back empty and a title lookup returns its fallback.
 */
#include "help/HelpContents.h"

#include "help/QuivraPaths.h"

namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

// The type test keeps out text, comments and the document node itself, so a match is an element
// whose spelling differs at most in letter case.
bool nameIs(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && text(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

HelpContents::LoadResult HelpContents::load(const QString& file)
{
    QByteArray content;
    if (file.isEmpty() || !QuivraPaths::readFile(file, &content))
        return LoadResult::Missing;
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = doc->load_buffer(content.constData(), size_t(content.size()));
    if (!parsed || !doc->document_element()) {
        doc_.reset();
        return LoadResult::BadXml;
    }
    // Node handles given out earlier, such as those in Entry, point into the old document and must
    // not be used after this.
    doc_ = std::move(doc);
    return LoadResult::Ok;
}

// The null node returned when nothing is loaded has no children, so callers can loop over it
// without a check.
pugi::xml_node HelpContents::root() const { return doc_ ? doc_->document_element() : pugi::xml_node(); }

QList<HelpContents::Entry> HelpContents::contentsChildren(const pugi::xml_node& parent, const QString& parentPath)
{
    QList<Entry> entries;
    int chapters = 0;
    int pages = 0;
    int position = 0;
    // Position advances for skipped siblings too, while chapters and pages are numbered separately
    // from 1. Children chapter, note, page, chapter give chapter[1], page[1], chapter[2] at
    // positions 0, 2 and 3.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling(), ++position) {
        Entry e;
        if (nameIs(child, "chapter")) {
            e.kind = Entry::Kind::Chapter;
            e.path = parentPath + QStringLiteral("/chapter[%1]").arg(++chapters);
        } else if (nameIs(child, "page")) {
            e.kind = Entry::Kind::Page;
            e.path = parentPath + QStringLiteral("/page[%1]").arg(++pages);
            e.source = text(child.attribute("source").value());
        } else {
            continue;
        }
        e.name = text(child.attribute("name").value());
        e.node = child;
        e.position = position;
        entries << e;
    }
    return entries;
}

QList<HelpContents::Entry> HelpContents::indexTopics() const
{
    QList<Entry> entries;
    int topics = 0;
    int position = 0;
    for (pugi::xml_node child = root().first_child(); child; child = child.next_sibling(), ++position) {
        if (!nameIs(child, "topic"))
            continue;
        Entry e;
        e.kind = Entry::Kind::Topic;
        e.name = text(child.attribute("name").value());
        e.path = QStringLiteral("helpindex/topic[%1]").arg(++topics);
        e.source = text(child.attribute("source").value());
        e.node = child;
        e.position = position;
        entries << e;
    }
    return entries;
}

QList<HelpTopic> HelpContents::pageTopics() const
{
    QList<HelpTopic> topics;
    if (!doc_)
        return topics;
    const pugi::xpath_node_set pages = doc_->select_nodes("//page");
    topics.reserve(qsizetype(pages.size()));
    for (const pugi::xpath_node& p : pages) {
        const pugi::xml_node n = p.node();
        topics.append({text(n.attribute("name").value()), text(n.attribute("source").value()),
                       text(n.attribute("key").value()), text(n.attribute("desc").value())});
    }
    return topics;
}

pugi::xml_node HelpContents::pageFor(const QString& relative) const
{
    if (!doc_ || relative.isEmpty())
        return {};
    // The path is a query variable, never part of the query text.
    pugi::xpath_variable_set vars;
    const QByteArray source = relative.toUtf8();
    vars.set("source", source.constData());
    static const char* const query = "//page[@source = $source]";
    // The compiled query reads the variable from vars when it is evaluated, so vars has to outlive
    // it.
    const pugi::xpath_query q(query, &vars);
    return q.evaluate_node(*doc_).node();
}

QStringList HelpContents::chainFor(const QString& relative) const
{
    pugi::xml_node node = pageFor(relative);
    if (!node)
        return {};
    QStringList chain{text(node.attribute("name").value())};
    // Climbs from the page and puts each enclosing name in front, stopping at the helpbook root or
    // the document node. A page "Setup" in chapter "Start" within chapter "Basics" gives Basics,
    // Start, Setup.
    for (pugi::xml_node up = node.parent(); up && up.type() == pugi::node_element && !nameIs(up, "helpbook");
         up = up.parent())
        chain.prepend(text(up.attribute("name").value()));
    return chain;
}

QString HelpContents::titleFor(const QString& relative, const QString& fallback) const
{
    const pugi::xml_node node = pageFor(relative);
    // The fallback stands in only for a page that is not found; one found without a name attribute
    // gives empty text.
    return node ? text(node.attribute("name").value()) : fallback;
}
