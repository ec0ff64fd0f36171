#include "fileio/handles/Handles.h"

#include <gtest/gtest.h>

namespace {

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(Holders, CloseWhatTheyHoldOnceOnEveryWayOut) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE kept = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  {
    SyncHandle holder(first);
    holder.Reset(first);  // taking the same handle again keeps it open
    EXPECT_TRUE(IsOpenHandle(first));
    *holder.Receive() = second;  // Receive closes the old one first
    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_EQ(holder.Get(), second);
    SyncHandle given(kept);
    EXPECT_EQ(given.Release(), kept);
    EXPECT_FALSE(given.Holds());
  }
  EXPECT_FALSE(IsOpenHandle(second));
  EXPECT_TRUE(IsOpenHandle(kept)) << "a released handle was closed";
  CloseHandle(kept);
}

TEST(Holders, TakeNoneAndInvalidAsEmpty) {
  FileHandle none;
  FileHandle invalid(INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAA data;
  FindHandle notFound(FindFirstFileA("C:\\no such folder here\\*", &data));
  EXPECT_FALSE(none.Holds());
  EXPECT_FALSE(invalid.Holds());
  EXPECT_FALSE(notFound.Holds());
  RegistryKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
  EXPECT_TRUE(key.Holds());
  key.Reset();
  EXPECT_FALSE(key.Holds());
}

TEST(ScopeGuards, RunTheirStepUnlessDismissed) {
  int runs = 0;
  {
    auto counted = OnScopeExit([&] { ++runs; });
    auto dismissed = OnScopeExit([&] { runs += 10; });
    dismissed.Dismiss();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
