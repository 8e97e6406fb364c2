// Large blocks from the system (size, alignment, zero fill, reuse after free, refused sizes) and
// file contents (regular files read into a block, other files read as a stream, failures to open
// or read).
#include <oskel/SystemMemory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

using oskel::FileText;
using oskel::kHugePageBytes;

namespace {

constexpr std::size_t kPage = 4096;

bool allZero(const unsigned char *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i])
      return false;
  return true;
}

TEST(LargeBlock, SizesAreAlignedZeroedAndWritable) {
  const std::size_t sizes[] = {1,
                               kPage - 1,
                               kPage,
                               kPage + 1,
                               64 * 1024,
                               kHugePageBytes - 1,
                               kHugePageBytes,
                               kHugePageBytes + 1,
                               5 * kHugePageBytes / 2 + 123};
  for (std::size_t bytes : sizes) {
    auto *block = static_cast<unsigned char *>(oskel::allocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(address % kPage, 0u) << bytes;
    if (bytes >= kHugePageBytes) {
      EXPECT_EQ(address % kHugePageBytes, 0u) << bytes;
    }
    EXPECT_TRUE(allZero(block, bytes)) << bytes;
    // Every page of the block is the caller's, the last byte included.
    for (std::size_t i = 0; i < bytes; i += kPage)
      block[i] = 0x5a;
    block[bytes - 1] = 0xa5;
    EXPECT_EQ(block[bytes - 1], 0xa5) << bytes;
    oskel::freeLargeBlock(block, bytes);
  }
}

TEST(LargeBlock, BlocksAreDisjointAndZeroedAgainAfterAFree) {
  const std::size_t bytes = kHugePageBytes + kPage;
  auto *first = static_cast<unsigned char *>(oskel::allocateLargeBlock(bytes));
  auto *second = static_cast<unsigned char *>(oskel::allocateLargeBlock(bytes));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first + bytes <= second || second + bytes <= first);
  std::memset(first, 0xff, bytes);
  EXPECT_TRUE(allZero(second, bytes));
  oskel::freeLargeBlock(first, bytes);
  // Memory handed back and taken again must not show the old contents.
  auto *again = static_cast<unsigned char *>(oskel::allocateLargeBlock(bytes));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(allZero(again, bytes));
  oskel::freeLargeBlock(again, bytes);
  oskel::freeLargeBlock(second, bytes);
}

TEST(LargeBlock, ZeroedArraysOnBothSidesOfTheHugePageAreZeroAndWritable) {
  const std::size_t sizes[] = {
      0, 16, kPage * 3, kHugePageBytes - 16, kHugePageBytes, 3 * kHugePageBytes};
  for (int round = 0; round < 2; ++round)
    for (std::size_t bytes : sizes) {
      auto *array = static_cast<unsigned char *>(oskel::allocateZeroedArray(bytes));
      ASSERT_NE(array, nullptr) << bytes;
      EXPECT_TRUE(allZero(array, bytes)) << bytes;
      // Dirtied before it is handed back: the second round must see zeros again.
      std::memset(array, 0x77, bytes);
      oskel::freeZeroedArray(array, bytes);
    }
  EXPECT_EQ(oskel::allocateZeroedArray(SIZE_MAX / 2 + 1), nullptr);
}

TEST(LargeBlock, ImpossibleSizesFailCleanly) {
  const std::size_t sizes[] = {0,
                               SIZE_MAX,
                               SIZE_MAX - kPage + 2,
                               SIZE_MAX / 2 + 1,
                               std::size_t(1) << 62,
                               std::size_t(1) << 48};
  for (std::size_t bytes : sizes)
    EXPECT_EQ(oskel::allocateLargeBlock(bytes), nullptr) << bytes;
  oskel::freeLargeBlock(nullptr, kHugePageBytes);
}

// Files in a folder of the test's own, removed at the end.
class FileTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device random;
    Dir = std::filesystem::temp_directory_path() /
          ("oskel-filetext-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
  std::string write(const std::string &name, const std::string &bytes) {
    std::string path = (Dir / name).string();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
      std::fclose(file);
    }
    return path;
  }

  std::filesystem::path Dir;
};

TEST_F(FileTextTest, RegularFilesKeepEveryByte) {
  std::string pageSized(kPage, 'x');
  pageSized.back() = 'y';
  std::string withNul("a\0b\n", 4);
  std::string large;
  for (int i = 0; large.size() < 3 * kHugePageBytes; ++i)
    large += "  %" + std::to_string(i) + " = math.sqrt %x : f32\n";
  std::string twoPages = pageSized + pageSized;
  const std::pair<const char *, std::string> files[] = {
      {"short", "fn.return\n"}, {"no-newline", "abc"}, {"page", pageSized}, {"two-pages", twoPages},
      {"nul", withNul},         {"large", large},      {"empty", ""}};
  for (const auto &[name, bytes] : files) {
    std::string path = write(name, bytes);
    FileText text;
    bool opened = false;
    ASSERT_TRUE(FileText::read(path, text, opened)) << name;
    EXPECT_TRUE(opened) << name;
    EXPECT_EQ(text.getText(), bytes) << name;
    // A reader may stop its scans at the NUL after the text instead of checking the end.
    EXPECT_EQ(text.getText().data()[bytes.size()], '\0') << name;
  }
}

// The text is the file's bytes as read: a file cut short or rewritten while its text is in use
// (another program writing it as the tool parses) leaves that text whole and readable.
TEST_F(FileTextTest, TextOutlivesTheFileBeingCutShort) {
  std::string bytes(3 * kPage + 17, 'y');
  std::string path = write("cut.vorn", bytes);
  FileText text;
  bool opened = false;
  ASSERT_TRUE(FileText::read(path, text, opened));
  std::filesystem::resize_file(path, 0);
  write("cut.vorn", "z");
  EXPECT_EQ(text.getText(), bytes);
  EXPECT_EQ(text.getText().data()[bytes.size()], '\0');
}

TEST_F(FileTextTest, MovingKeepsTheTextInPlace) {
  std::string path = write("big", std::string(3 * kPage, 'q'));
  FileText text;
  bool opened = false;
  ASSERT_TRUE(FileText::read(path, text, opened));
  const char *where = text.getText().data();
  FileText moved(std::move(text));
  EXPECT_EQ(moved.getText().data(), where);
  EXPECT_EQ(moved.getText().size(), 3 * kPage);
  EXPECT_TRUE(text.getText().empty());
  FileText assigned(std::string("earlier"));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.getText().data(), where);
  EXPECT_TRUE(moved.getText().empty());
}

TEST_F(FileTextTest, FilesOfUnknownSizeAreReadAsAStream) {
  FileText text;
  bool opened = false;
  // A device reads as empty; a file of /proc has contents behind a size of 0.
  ASSERT_TRUE(FileText::read("/dev/null", text, opened));
  EXPECT_TRUE(opened);
  EXPECT_EQ(text.getText(), "");
  ASSERT_TRUE(FileText::read("/proc/self/status", text, opened));
  EXPECT_NE(text.getText().find("Name:"), std::string_view::npos);
}

TEST_F(FileTextTest, FailuresSayWhetherTheFileOpened) {
  FileText text(std::string("kept?"));
  bool opened = true;
  EXPECT_FALSE(FileText::read((Dir / "missing").string(), text, opened));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(FileText::read(Dir.string(), text, opened));
  EXPECT_TRUE(opened);
}

} // namespace
