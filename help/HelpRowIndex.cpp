/*
 * Numbers the shown rows of a tree by keeping, for each node, partial sums over the row counts of
 * its children. A change enters at one child and climbs through the parents until a closed node
 * stops it. Finding a row adds up the rows before each ancestor, and finding a node runs the same
 * sums downwards. Node numbers index one vector, and dropped numbers wait in a free list for
 * reuse.
 */
#include "help/HelpRowIndex.h"

namespace {

// Isolates the lowest set bit, which is how many children a sum cell covers: 12 (binary 1100)
// gives 4.
int lowBit(int i) { return i & -i; }

} // namespace

HelpRowIndex::HelpRowIndex() { clear(); }

void HelpRowIndex::clear()
{
    nodes_.assign(1, Entry{});
    nodes_[Root].open = true;
    nodes_[Root].size = 0;
    free_.clear();
}

int HelpRowIndex::before(const Entry& e, int position) const
{
    int sum = 0;
    // Position 6 adds cell 6 (children 5 and 6), then cell 4 (children 1 to 4), counting from one.
    for (int i = position; i > 0; i -= lowBit(i))
        sum += e.sums[i - 1];
    return sum;
}

void HelpRowIndex::grow(Node parent, int position, int delta)
{
    while (delta != 0 && parent != None) {
        Entry& p = nodes_[parent];
        // The sums are updated even under a closed node, so setOpen can later read the right count
        // of hidden rows.
        for (int i = position + 1; i <= int(p.sums.size()); i += lowBit(i))
            p.sums[i - 1] += delta;
        // A closed node's size does not count its children.
        if (!p.open)
            return;
        p.size += delta;
        position = p.position;
        parent = p.parent;
    }
}

HelpRowIndex::Node HelpRowIndex::append(Node parent)
{
    Node node;
    if (free_.empty()) {
        node = Node(nodes_.size());
        nodes_.emplace_back();
    } else {
        node = free_.back();
        free_.pop_back();
        nodes_[node] = Entry{};
    }
    // Taken only now, because emplace_back above may move the vector and leave an earlier
    // reference dangling.
    Entry& p = nodes_[parent];
    nodes_[node].parent = parent;
    nodes_[node].position = int(p.children.size());
    p.children.push_back(node);
    // The new last cell of the Fenwick tree covers the cells before it that its low bit spans.
    const int i = int(p.children.size());
    // For the fourth child this adds cell 3 (child 3) and cell 2 (children 1 and 2). The new
    // child's own row comes from grow below.
    int cell = 0;
    for (int span = 1; span < lowBit(i); span <<= 1)
        cell += p.sums[i - span - 1];
    p.sums.push_back(cell);
    grow(parent, i - 1, 1);
    return node;
}

void HelpRowIndex::release(Node node)
{
    for (const Node child : nodes_[node].children)
        release(child);
    // Resetting the parent to None also makes rowOf answer -1 for a dropped node.
    nodes_[node] = Entry{};
    free_.push_back(node);
}

void HelpRowIndex::removeChildren(Node node)
{
    Entry& e = nodes_[node];
    // Counted before the sums are cleared, as the ancestors must shrink by this amount.
    const int rows = childrenRows(e);
    const std::vector<Node> children = std::move(e.children);
    e.children.clear();
    e.sums.clear();
    for (const Node child : children)
        release(child);
    if (node == Root) {
        nodes_[Root].size = 0;
        return;
    }
    Entry& n = nodes_[node];
    // A closed node's size already leaves its children out, so nothing is subtracted then.
    if (n.open) {
        n.size -= rows;
        grow(n.parent, n.position, -rows);
    }
}

void HelpRowIndex::setOpen(Node node, bool open)
{
    Entry& e = nodes_[node];
    if (node == Root || e.open == open)
        return;
    e.open = open;
    const int rows = childrenRows(e);
    e.size += open ? rows : -rows;
    grow(e.parent, e.position, open ? rows : -rows);
}

bool HelpRowIndex::isOpen(Node node) const { return nodes_[node].open; }

int HelpRowIndex::rowCount() const { return nodes_[Root].size; }

int HelpRowIndex::rowOf(Node node) const
{
    if (node <= Root || node >= Node(nodes_.size()) || nodes_[node].parent == None)
        return -1;
    int row = 0;
    for (Node n = node; n != Root;) {
        const Entry& e = nodes_[n];
        const Entry& p = nodes_[e.parent];
        if (!p.open)
            return -1;
        row += before(p, e.position);
        if (e.parent != Root)
            ++row; // the parent's own row
        n = e.parent;
    }
    return row;
}

HelpRowIndex::Node HelpRowIndex::nodeAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return None;
    Node parent = Root;
    for (;;) {
        const Entry& p = nodes_[parent];
        // The first child whose rows reach past row, by descending the Fenwick tree.
        const int count = int(p.sums.size());
        // Takes the largest steps first, skipping whole groups of children that end at or before
        // row. With three closed children and row 2, the step of 2 leaves row 0 at position 2, the
        // third child.
        int position = 0;
        int step = 1;
        while (step * 2 <= count)
            step *= 2;
        for (; step > 0; step /= 2) {
            if (position + step <= count && p.sums[position + step - 1] <= row) {
                position += step;
                row -= p.sums[position - 1];
            }
        }
        const Node child = p.children[position];
        if (row == 0)
            return child;
        // Below the child's own row, among its children.
        --row;
        parent = child;
    }
}
