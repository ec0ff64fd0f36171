#include "fileio/PointerList.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "fileio/TextList.h"

namespace {

TEST(PointerList, GrowsByEightAndKeepsTheOrder) {
  PointerList list;
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(0, list.Capacity());
  int items[25];
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(list.Add(&items[i]));
    EXPECT_EQ(i + 1, list.Count());
    EXPECT_EQ((i / 8 + 1) * 8, list.Capacity()) << "after " << i + 1;
  }
  for (int i = 0; i < 25; ++i) EXPECT_EQ(&items[i], list.At(i));
}

TEST(PointerList, ClearFreesTheArrayAndStartsOver) {
  PointerList list;
  int* owned = new int(7);
  int other = 0;
  list.Add(owned);
  list.Add(&other);
  list.Clear();
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(0, list.Capacity());
  EXPECT_EQ(7, *owned);  // the elements belong to the owner
  delete owned;
  list.Clear();  // clearing an empty list is harmless
  ASSERT_TRUE(list.Add(&other));
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(8, list.Capacity());
  EXPECT_EQ(&other, list.At(0));
}

TEST(PointerList, NullElementsAreKept) {
  PointerList list;
  list.Add(nullptr);
  list.Add(nullptr);
  EXPECT_EQ(2, list.Count());
  EXPECT_EQ(nullptr, list.At(1));
}

// Each text is a copy of its own: the caller's buffer may change at once.
TEST(TextList, KeepsOwnCopiesInOrderPastTheGrowthStep) {
  TextList list;
  char path[32];
  for (int i = 0; i < 20; ++i) {
    snprintf(path, sizeof path, "C:\\lib%d.dll", i);
    ASSERT_TRUE(list.Add(path));
  }
  path[0] = '\0';
  ASSERT_EQ(list.Count(), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(list.At(i), "C:\\lib" + std::to_string(i) + ".dll");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
