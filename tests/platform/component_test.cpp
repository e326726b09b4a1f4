/*
 * Checks component ownership: deleting an owner deletes every component it owns, grandchildren
 * included, and a child deleted first removes itself from its owner, so the count and the name
 * lookup no longer see it. It also checks the string list's add, count, indexing, copying by
 * Assign and clearing.
 */
#include <gtest/gtest.h>

#include "platform/Component.h"
#include "platform/StringList.h"

namespace {

// Counts its own destruction so ownership can be observed.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, int* deaths) : TComponent(owner), deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(Component, OwnerDeletesWhatItOwns) {
  int deaths = 0;
  auto* root = new TComponent(nullptr);
  auto* a = new Probe(root, &deaths);
  new Probe(a, &deaths);  // grandchild goes with its parent
  new Probe(root, &deaths);
  EXPECT_EQ(root->ComponentCount(), 2);
  delete root;
  EXPECT_EQ(deaths, 3);
}

TEST(Component, DeletedChildLeavesItsOwner) {
  int deaths = 0;
  TComponent root(nullptr);
  auto* a = new Probe(&root, &deaths);
  a->SetName("HTML");
  // The name was set as "HTML" and is found as "html", so lookup by name ignores letter case.
  EXPECT_EQ(root.FindComponent("html"), a);
  delete a;
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(root.FindComponent("HTML"), nullptr);
}

TEST(StringList, AddCountIndexAssign) {
  TStringList list;
  EXPECT_EQ(list.Add("a"), 0);
  // The string holds an embedded NUL and still counts as two bytes, so Add keeps the whole
  // std::string.
  EXPECT_EQ(list.Add(std::string("\0b", 2)), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1].size(), 2u);
  TStringList copy;
  copy.Assign(list);
  copy[0] = "z";
  EXPECT_EQ(list[0], "a");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
