// The row index of the help lists, checked against a plain tree walked in display order.
#include "help/HelpRowIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using Node = HelpRowIndex::Node;

// The same tree kept the plain way: children lists and open flags, rows by walking it.
struct PlainTree {
    std::map<Node, std::vector<Node>> children;
    std::map<Node, bool> open;

    void walk(Node n, std::vector<Node>& rows) const
    {
        const auto c = children.find(n);
        if (c == children.end())
            return;
        for (const Node child : c->second) {
            rows.push_back(child);
            if (open.at(child))
                walk(child, rows);
        }
    }
    std::vector<Node> rows() const
    {
        std::vector<Node> out;
        walk(HelpRowIndex::Root, out);
        return out;
    }
    void drop(Node n)
    {
        for (const Node child : children[n]) {
            drop(child);
            open.erase(child);
            children.erase(child);
        }
        children[n].clear();
    }
    std::vector<Node> nodes() const
    {
        std::vector<Node> out;
        for (const auto& [n, o] : open)
            out.push_back(n);
        return out;
    }
};

// Every row and every node agree with the plain tree.
void expectSame(const HelpRowIndex& index, const PlainTree& plain)
{
    const std::vector<Node> rows = plain.rows();
    ASSERT_EQ(index.rowCount(), int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        ASSERT_EQ(index.nodeAt(r), rows[r]) << "row " << r;
        ASSERT_EQ(index.rowOf(rows[r]), r) << "node " << rows[r];
    }
    EXPECT_EQ(index.nodeAt(-1), HelpRowIndex::None);
    EXPECT_EQ(index.nodeAt(int(rows.size())), HelpRowIndex::None);
    for (const Node n : plain.nodes()) {
        if (std::find(rows.begin(), rows.end(), n) == rows.end()) {
            EXPECT_EQ(index.rowOf(n), -1) << "node " << n << " under a closed ancestor";
        }
    }
}

TEST(HelpRowIndex, ChaptersOpenedAndClosedNumberTheirRowsAsShown)
{
    HelpRowIndex index;
    PlainTree plain;
    auto add = [&](Node parent) {
        const Node n = index.append(parent);
        plain.children[parent].push_back(n);
        plain.open[n] = false;
        return n;
    };
    // Three chapters; the middle one gets pages and a sub-chapter with pages.
    const Node a = add(HelpRowIndex::Root);
    const Node b = add(HelpRowIndex::Root);
    const Node c = add(HelpRowIndex::Root);
    expectSame(index, plain);
    index.setOpen(b, true);
    plain.open[b] = true;
    add(b);
    const Node sub = add(b);
    add(b);
    index.setOpen(sub, true);
    plain.open[sub] = true;
    add(sub);
    add(sub);
    expectSame(index, plain);
    EXPECT_EQ(index.rowOf(c), 7);

    // Closing a chapter hides its rows without dropping them; opening shows them again.
    index.setOpen(b, false);
    plain.open[b] = false;
    expectSame(index, plain);
    EXPECT_EQ(index.rowCount(), 3);
    index.setOpen(b, true);
    plain.open[b] = true;
    expectSame(index, plain);

    // Dropping the sub-chapter's children, then the whole middle chapter's.
    index.removeChildren(sub);
    plain.drop(sub);
    expectSame(index, plain);
    index.removeChildren(b);
    plain.drop(b);
    expectSame(index, plain);
    EXPECT_EQ(index.rowOf(c), 2);

    // Children appended to a closed node stay hidden until it opens.
    add(a);
    add(a);
    expectSame(index, plain);
    index.setOpen(a, true);
    plain.open[a] = true;
    expectSame(index, plain);

    index.clear();
    EXPECT_EQ(index.rowCount(), 0);
    EXPECT_EQ(index.nodeAt(0), HelpRowIndex::None);
}

TEST(HelpRowIndex, RandomOperationsAgreeWithThePlainTree)
{
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        HelpRowIndex index;
        PlainTree plain;
        plain.children[HelpRowIndex::Root];
        for (int op = 0; op < 400; ++op) {
            const std::vector<Node> nodes = plain.nodes();
            const int what = int(random() % 10);
            if (nodes.empty() || what < 5) {
                // Append under the root or under any node.
                const Node parent = nodes.empty() || random() % 3 == 0 ? HelpRowIndex::Root : nodes[random() % nodes.size()];
                const Node n = index.append(parent);
                ASSERT_EQ(plain.open.count(n), 0u) << "a live node handed out twice";
                plain.children[parent].push_back(n);
                plain.open[n] = false;
            } else if (what < 8) {
                const Node n = nodes[random() % nodes.size()];
                const bool open = random() % 2 == 0;
                index.setOpen(n, open);
                plain.open[n] = open;
            } else {
                const Node n = what == 9 && random() % 4 == 0 ? HelpRowIndex::Root : nodes[random() % nodes.size()];
                index.removeChildren(n);
                plain.drop(n);
            }
            if (op % 20 == 19)
                expectSame(index, plain);
        }
        expectSame(index, plain);
    }
}

} // namespace
