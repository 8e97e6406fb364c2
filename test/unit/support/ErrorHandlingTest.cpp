// The fatal-error routine: exact text on standard error, then an abort.
#include <oskel/ErrorHandling.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Runs each fatal call in a child process and checks both that SIGABRT ended it and what it wrote
// to standard error. The ^ and $ anchors make the match cover the whole output, so an extra line
// before or after the message fails the test.
TEST(ReportFatalErrorDeathTest, WritesTheMessageExactlyAndAborts) {
  EXPECT_EXIT(oskel::report_fatal_error("Failed to infer result type(s)."),
              ::testing::KilledBySignal(SIGABRT),
              "^fatal error: Failed to infer result type\\(s\\)\\.\n$");
  EXPECT_EXIT(oskel::report_fatal_error(std::string("Property conversion failed."), true),
              ::testing::KilledBySignal(SIGABRT), "^fatal error: Property conversion failed\\.\n$");
}

TEST(ReportFatalErrorDeathTest, AbortsWithoutCrashDiagnosticsToo) {
  EXPECT_EXIT(oskel::report_fatal_error(oskel::StringRef("plain"), false),
              ::testing::KilledBySignal(SIGABRT), "^fatal error: plain\n$");
}

TEST(ReportFatalErrorDeathTest, MessageIsNotInterpretedAsAFormat) {
  // Passed to printf as a format, %s and %n would consume arguments that do not exist; the text
  // must come out unchanged.
  EXPECT_EXIT(oskel::report_fatal_error("100% %s %n"), ::testing::KilledBySignal(SIGABRT),
              "^fatal error: 100% %s %n\n$");
}

TEST(UnreachableDeathTest, AbortsWithItsMessage) {
  // The .* stands for the source location, so the test does not depend on where this line sits.
  EXPECT_DEATH(OSKEL_UNREACHABLE("no such kind"), "unreachable executed at .*: no such kind");
}

} // namespace
