// File locations made and found from several threads while every array of the location table
// outgrows itself: the line arrays and the directory of object chunks, which finders read
// without the lock.
#include <vorn/BuiltinAttributes.h>
#include <vorn/Location.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vorn;

namespace {

// Enough lines over two files that the chunk directory grows twice (past 64 and 128 chunks of
// 1024 objects) while others find the lines made before.
constexpr unsigned kThreads = 6, kLines = 70000;
constexpr const char *kFiles[] = {"grow-a.vorn", "grow-b.vorn"};

TEST(LocationGrowth, FindersAgreeWhileEveryArrayGrows) {
  VORNContext context;
  // made[t][2 * line + f]: what thread t got for line `line` of file f, column 3.
  std::vector<std::vector<FileLineColLoc>> made(kThreads, std::vector<FileLineColLoc>(2 * kLines));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (unsigned line = 0; line < kLines; ++line)
        for (unsigned f = 0; f < 2; ++f) {
          // Threads start on different files, so each file is both made and found.
          unsigned file = (f + t) % 2;
          made[t][2 * line + file] = FileLineColLoc::get(&context, kFiles[file], line, 3);
          // A line made long ago, found through whichever directory is current.
          unsigned back = line / 2;
          FileLineColLoc again = FileLineColLoc::get(&context, kFiles[file], back, 3);
          // Checked after the join: a failing assertion cannot leave a thread.
          if (made[t][2 * back + file] != again)
            made[t][2 * back + file] = FileLineColLoc();
        }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (unsigned line = 0; line < kLines; ++line)
    for (unsigned file = 0; file < 2; ++file) {
      FileLineColLoc first = made[0][2 * line + file];
      ASSERT_TRUE(first) << "a lookup of line " << line << " found another object";
      ASSERT_EQ(first.getLine(), line);
      ASSERT_EQ(first.getColumn(), 3u);
      ASSERT_EQ(first.getFilename().getValue(), kFiles[file]);
      for (unsigned t = 1; t < kThreads; ++t)
        ASSERT_EQ(made[t][2 * line + file], first) << "thread " << t << " line " << line;
    }
  EXPECT_NE(made[0][0], made[0][1]);
}

} // namespace
