// The outcome record keeps the most serious of what was recorded.
#include <gtest/gtest.h>

#include <vector>

#include "format/InstallOutcome.h"

namespace {

TEST(InstallOutcome, KeepsTheMostSeriousOutcome) {
  struct Case {
    std::vector<InstallExitCode> recorded;
    InstallExitCode result;
  } cases[] = {
      {{}, InstallCompleted},
      {{InstallRestartNeeded}, InstallRestartNeeded},
      {{InstallRestartNeeded, InstallCompleted}, InstallRestartNeeded},
      {{InstallRestartNeeded, InstallIncomplete}, InstallIncomplete},
      {{InstallIncomplete, InstallRestartNeeded}, InstallIncomplete},
      {{InstallCancelled, InstallIncomplete}, InstallIncomplete},
      {{InstallIncomplete, InstallCancelled}, InstallIncomplete},
      {{InstallCorrupted, InstallIncomplete, InstallCancelled}, InstallCorrupted},
      {{InstallDeclined}, InstallDeclined},
      {{InstallRestartNeeded, InstallCompletedWithoutRecord}, InstallCompletedWithoutRecord},
      {{InstallCompletedWithoutRecord, InstallIncomplete}, InstallIncomplete},
      {{InstallInvalidSetting, InstallCorrupted}, InstallInvalidSetting},
      {{InstallBadCommandLine, InstallInvalidSetting}, InstallBadCommandLine},
  };
  for (const Case& c : cases) {
    ResetOutcome();
    for (InstallExitCode code : c.recorded) RecordOutcome(code);
    EXPECT_EQ(c.result, CurrentOutcome()) << "after " << c.recorded.size() << " records";
  }
  ResetOutcome();
}

TEST(InstallOutcome, OnlyCompletedOutcomesAreSuccess) {
  for (InstallExitCode code : {InstallCompleted, InstallRestartNeeded, InstallCompletedWithoutRecord})
    EXPECT_TRUE(OutcomeIsSuccess(code));
  for (InstallExitCode code : {InstallDeclined, InstallCancelled, InstallIncomplete, InstallCorrupted,
                               InstallBadCommandLine, InstallInvalidSetting})
    EXPECT_FALSE(OutcomeIsSuccess(code)) << code;
}

}  // namespace
