/*
 * Tests the flat node store. Nodes sit in a 1-based list in document order, and each carries a
 * level, a child count and an ordinal among its siblings. Name and nth lookups walk forward from a
 * start node, and the walk ends when it leaves that node's subtree. A new child goes after its
 * parent's last descendant or at a given position, and later indexes shift. Removal, optionally
 * keeping the children, placing a caller's node list, renaming, clearing and copying all keep the
 * counts and ordinals right. The SmallTree fixture builds root, a, x and b for most tests.
 */
#include "json/value_collection.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillark {
namespace {

// root, a, x, b: a has the child x, b has none.
class SmallTree : public ::testing::Test {
  protected:
    // AddNode returns the new node's 1-based index, and parent 0 makes a top-level node.
    void SetUp() override {
        root_ = values_.AddNode(0, "JSON", JsonKind::kObject, "{...}");
        a_ = values_.AddNode(root_, "a", JsonKind::kObject, "{x}");
        x_ = values_.AddNode(a_, "x", JsonKind::kPlain, "1");
        b_ = values_.AddNode(root_, "b", JsonKind::kPlain, "2");
    }

    std::vector<std::string> Names() const {
        std::vector<ValueNode> nodes;
        values_.CopyNodes(nodes);
        std::vector<std::string> names;
        for (const ValueNode& node : nodes) {
            names.push_back(node.name + "/" + std::to_string(node.level) + "/" +
                            std::to_string(node.child_count) + "/" + std::to_string(node.ordinal));
        }
        return names;
    }

    ValueCollection values_;
    // These indexes are filled in SetUp.
    int root_ = 0, a_ = 0, x_ = 0, b_ = 0;
};

// An empty store answers every query with -1, an empty string, nullopt or false.
TEST(ValueCollectionEmpty, AnswersNotFound) {
    ValueCollection values;
    EXPECT_EQ(values.NodeCount(), 0);
    EXPECT_EQ(values.ChildCount(1), -1);
    EXPECT_EQ(values.NodeValue(1), "");
    EXPECT_EQ(values.FindByName(2, "any", 1), -1);
    EXPECT_EQ(values.NodeLevel(0), -1);
    EXPECT_EQ(values.NodeKind(1), std::nullopt);
    EXPECT_FALSE(values.HasChildren(1));
    EXPECT_FALSE(values.SetNodeValue(1, "v"));
    EXPECT_FALSE(values.RemoveNode(1, false));
    EXPECT_EQ(values.ParentOf(1), -1);
}

TEST_F(SmallTree, ListIsDocumentOrderWithLevelsCountsAndOrdinals) {
    EXPECT_EQ((std::vector<int>{root_, a_, x_, b_}), (std::vector<int>{1, 2, 3, 4}));
    // Each entry is name/level/child count/ordinal, and the root sits at level 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"JSON/1/2/1", "a/2/1/1", "x/3/0/1", "b/2/0/2"}));
    // SubtreeEnd gives the first index after a subtree, or -1 when the subtree runs to the end of
    // the list.
    EXPECT_EQ(values_.SubtreeEnd(a_), b_);
    EXPECT_EQ(values_.SubtreeEnd(b_), -1);
    EXPECT_EQ(values_.SubtreeEnd(root_), -1);
    EXPECT_EQ(values_.ParentOf(x_), a_);
    EXPECT_EQ(values_.ParentOf(b_), root_);
    EXPECT_EQ(values_.ParentOf(root_), 0);
    EXPECT_EQ(values_.ParentAtLevel(b_, 0), root_);
    // Index 5 lies past the list. Looking back for level 2 finds b, which is where a child of b at
    // level 3 would go.
    EXPECT_EQ(values_.ParentAtLevel(5, 3), b_);  // where a child of b would go
    EXPECT_EQ(values_.NodeValue(a_), "{x}");
}

// FindByName takes a level, a name and a start node. From a it finds x, while b has no children to
// search. A sibling start still reaches b at level 2, and start 0 reaches the root.
TEST_F(SmallTree, WalksStayInsideTheSubtree) {
    EXPECT_EQ(values_.FindByName(3, "x", a_), x_);
    EXPECT_EQ(values_.FindByName(3, "x", b_), -1);
    EXPECT_EQ(values_.FindByName(2, "b", root_), b_);
    EXPECT_EQ(values_.FindByName(2, "B", root_), -1);  // case-sensitive
    EXPECT_EQ(values_.FindByName(2, "b", a_), b_);     // the walk may start at a sibling
    EXPECT_EQ(values_.FindByName(1, "JSON", 0), root_);
    // NthAtLevel counts the children at a level from the start, so the third child of root does
    // not exist.
    EXPECT_EQ(values_.NthAtLevel(2, 2, root_), b_);
    EXPECT_EQ(values_.NthAtLevel(2, 3, root_), -1);
    // The 99 is there to show that CollectAtLevel replaces the vector's contents.
    std::vector<int> found = {99};
    EXPECT_EQ(values_.CollectAtLevel(2, found, root_), 2);  // ran to the end
    EXPECT_EQ(found, (std::vector<int>{a_, b_}));
    EXPECT_EQ(values_.CollectAtLevel(3, found, a_), 0);  // stopped at b
    EXPECT_EQ(found, (std::vector<int>{x_}));
}

TEST_F(SmallTree, AppendedChildGoesAfterLastDescendant) {
    // The new child y goes after x, at index 4, and pushes b to index 5. Its ordinal is 2.
    EXPECT_EQ(values_.AddNode(a_, "y", JsonKind::kPlain, "3"), 4);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"JSON/1/2/1", "a/2/2/1", "x/3/0/1", "y/3/0/2", "b/2/0/2"}));
    EXPECT_EQ(values_.FindByName(2, "b", root_), 5);
    EXPECT_EQ(values_.FindByName(3, "y", a_), 4);
}

TEST_F(SmallTree, ChildAtPositionOneGoesFirst) {
    // Position 1 makes w the first child at index 3, and x's ordinal becomes 2.
    EXPECT_EQ(values_.AddNode(a_, "w", JsonKind::kPlain, "0", 1), 3);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"JSON/1/2/1", "a/2/2/1", "w/3/0/1", "x/3/0/2", "b/2/0/2"}));
}

TEST_F(SmallTree, RemovingALeafRemovesItAlone) {
    // Removing x moves b from index 4 to 3 and leaves a with no children.
    EXPECT_TRUE(values_.RemoveNode(x_, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"JSON/1/2/1", "a/2/0/1", "b/2/0/2"}));
    EXPECT_EQ(values_.FindByName(2, "b", root_), 3);
}

TEST_F(SmallTree, RemovingWithKeptChildrenMovesThemToThePreviousSibling) {
    // b gets p and q as children. Removing b with its children kept makes them children of a, its
    // previous sibling, with ordinals 2 and 3. The root then has one child.
    values_.AddNode(b_, "p", JsonKind::kPlain, "");
    values_.AddNode(b_, "q", JsonKind::kPlain, "");
    EXPECT_TRUE(values_.RemoveNode(b_, true));
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"JSON/1/1/1", "a/2/3/1", "x/3/0/1", "p/3/0/2", "q/3/0/3"}));
    EXPECT_EQ(values_.ParentOf(5), a_);
}

TEST_F(SmallTree, RemovingFirstChildWithKeptChildrenRemovesWholeStretch) {
    // a has no previous sibling, so its children go with it.
    EXPECT_TRUE(values_.RemoveNode(a_, true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"JSON/1/1/1", "b/2/0/1"}));
}

TEST_F(SmallTree, ListsArePlacedAsSiblings) {
    // Placing a list under the root puts it after the last descendant b, starting at index 5. The
    // list is rewritten in place to level 2 with ordinals 3 and 4, and the root then counts 4
    // children.
    std::vector<ValueNode> list = {{"m", JsonKind::kPlain, "1", 7, 0, 0},
                                   {"n", JsonKind::kPlain, "2", 7, 0, 0}};
    EXPECT_EQ(values_.AddNode(root_, "", JsonKind::kPlain, "", 0, &list, true, true), 5);
    EXPECT_EQ(list[0].ordinal, 3);
    EXPECT_EQ(list[1].level, 2);
    EXPECT_EQ(values_.ChildCount(root_), 4);
    EXPECT_EQ(values_.FindByName(2, "n", root_), 6);

    std::vector<ValueNode> top = {{"t", JsonKind::kPlain, "", 0, 0, 0}};
    // Parent 0 at position 1 places t before the old root, which moves to index 2.
    EXPECT_EQ(values_.AddNode(0, "", JsonKind::kPlain, "", 1, &top, true, true), 1);
    EXPECT_EQ(values_.NodeName(1), "t");
    EXPECT_EQ(values_.FindByName(1, "JSON", 0), 2);
}

TEST_F(SmallTree, RenamingKeepsLookupsRight) {
    // After b is renamed a, the first a still wins. After a becomes z, the name a finds b and the
    // name b finds nothing.
    EXPECT_TRUE(values_.SetNodeName(b_, "a"));
    EXPECT_EQ(values_.FindByName(2, "a", root_), a_);
    EXPECT_TRUE(values_.SetNodeName(a_, "z"));
    EXPECT_EQ(values_.FindByName(2, "a", root_), b_);
    EXPECT_EQ(values_.FindByName(2, "b", root_), -1);
}

TEST_F(SmallTree, DuplicateNamesFindTheFirst) {
    int second_a = values_.AddNode(root_, "a", JsonKind::kPlain, "later");
    EXPECT_EQ(values_.FindByName(2, "a", root_), a_);
    // From a, the walk starts after a itself, so it reaches the later node with the same name.
    EXPECT_EQ(values_.FindByName(2, "a", a_), second_a);  // the walk from a starts after it
}

TEST_F(SmallTree, ClearAndCopy) {
    // The copy keeps its 4 nodes after the original is cleared. A node added after ClearNodes is
    // index 1 again, with ordinal 1.
    ValueCollection copy = values_;
    values_.ClearNodes();
    EXPECT_EQ(values_.NodeCount(), 0);
    EXPECT_EQ(values_.AddNode(0, "fresh", JsonKind::kPlain, ""), 1);
    std::vector<ValueNode> nodes;
    values_.CopyNodes(nodes);
    EXPECT_EQ(nodes[0].ordinal, 1);
    EXPECT_EQ(copy.NodeCount(), 4);
    EXPECT_EQ(copy.FindByName(3, "x", 2), 3);
}

TEST(ValueCollectionLevels, SetLevelsSetsOrShifts) {
    std::vector<ValueNode> list(2);
    list[0].level = 3;
    list[1].level = 5;
    // Level 0 with a shift of 2 adds 2 to each level, so 3 becomes 5 and 5 becomes 7.
    EXPECT_EQ(ValueCollection::SetLevels(list, 0, 2), 2);
    EXPECT_EQ(list[0].level, 5);
    EXPECT_EQ(list[1].level, 7);
    // A nonzero level and no shift set the level instead: list[1] goes from 7 to 4.
    ValueCollection::SetLevels(list, 4, 0);
    EXPECT_EQ(list[1].level, 4);
}

TEST(ValueCollectionLevels, BrokenOrdinalsFromACallerListDoNotHangParentSearch) {
    ValueCollection values;
    values.AddNode(0, "r", JsonKind::kPlain, "");
    // Placed at a position, only the nodes at the child level are renumbered:
    // b keeps the ordinal it came with.
    std::vector<ValueNode> list = {{"a", JsonKind::kPlain, "", 1, 0, 0},
                                   {"b", JsonKind::kPlain, "", 3, 0, -5}};
    values.AddNode(0, "", JsonKind::kPlain, "", 1, &list, true, false);
    std::vector<ValueNode> nodes;
    values.CopyNodes(nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].ordinal, -5);
    EXPECT_EQ(nodes[2].ordinal, 2);
    // b's ordinal of -5 must not make the parent search loop; ParentOf and ParentAtLevel give -1
    // instead.
    EXPECT_EQ(values.ParentOf(2), -1);
    EXPECT_EQ(values.ParentAtLevel(9, 3), -1);
}

}  // namespace
}  // namespace quillark
