#pragma once

#include <vector>

// The rows of a tree list in the order they are shown, answered without walking them: the
// tree's nodes are numbered as shown (the children of a closed node are no rows), and a
// node's row or the node at a row is found in logarithmic time. Each node keeps a Fenwick
// tree over the shown sizes of its children, so opening, closing, appending and dropping
// children update only the chain of ancestors.
//
// Children are only ever appended after their siblings, and dropped all together; nodes are
// handles that stay valid until they are dropped (a dropped handle may be handed out again).
class HelpRowIndex {
public:
    using Node = int;
    static constexpr Node Root = 0; // the tree's root, which is no row and always open
    static constexpr Node None = -1;

    HelpRowIndex();

    // Drops every node but the root.
    void clear();
    // A new closed node after the last child of parent.
    Node append(Node parent);
    // Drops every descendant of node.
    void removeChildren(Node node);
    void setOpen(Node node, bool open);
    bool isOpen(Node node) const;

    int rowCount() const;
    // The node's row, or -1 when a closed ancestor hides it.
    int rowOf(Node node) const;
    // The node shown at row, or None outside the rows.
    Node nodeAt(int row) const;
    Node parentOf(Node node) const { return nodes_[node].parent; }
    int childCount(Node node) const { return int(nodes_[node].children.size()); }

private:
    struct Entry {
        Node parent = None;
        int position = 0; // among the parent's children
        bool open = false;
        int size = 1; // rows the node shows: itself, and its children's when open
        std::vector<Node> children;
        std::vector<int> sums; // Fenwick tree over the children's sizes, 1-based
    };

    // Rows shown by the children before the one at position.
    int before(const Entry& e, int position) const;
    int childrenRows(const Entry& e) const { return before(e, int(e.children.size())); }
    // Adds delta to the size of the child at position, and on up the open ancestors.
    void grow(Node parent, int position, int delta);
    void release(Node node);

    std::vector<Entry> nodes_;
    std::vector<Node> free_;
};
