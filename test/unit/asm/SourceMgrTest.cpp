// Positions in source buffers and the rendered form of diagnostics.
#include <vorn/asm/SourceMgr.h>

#include <oskel/SystemMemory.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

using vorn::DiagnosticKind;
using vorn::SourceBuffer;
using vorn::SourceMgr;

namespace {

// Positions are 1-based and a line's break belongs to the line it ends. The text is 11 bytes, with
// line starts at offsets 0, 3, 7 and 8, so offset 2 (the first line feed) is 1:3 and offset 11,
// the end of the text, is still a valid position, 4:4.
TEST(SourceBuffer, LineAndColumn) {
  SourceBuffer b("in.vorn", "ab\ncd\r\n\nxyz");
  const char *p = b.getContents().data();
  struct Row {
    size_t offset;
    unsigned line, column;
  } rows[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {4, 2, 2}, {7, 3, 1}, {8, 4, 1}, {11, 4, 4}};
  for (const Row &r : rows) {
    auto lc = b.getLineColumn(p + r.offset);
    EXPECT_EQ(lc.line, r.line) << r.offset;
    EXPECT_EQ(lc.column, r.column) << r.offset;
  }
  EXPECT_EQ(b.getLineColumn(p + 12).line, 0u);
  // The returned text drops the carriage return along with the line feed; line numbers 0 and 5,
  // outside 1 to 4, give an empty string.
  EXPECT_EQ(b.getLine(2), "cd");
  EXPECT_EQ(b.getLine(3), "");
  EXPECT_EQ(b.getLine(4), "xyz");
  EXPECT_EQ(b.getLine(5), "");
  EXPECT_EQ(b.getLine(0), "");
  EXPECT_EQ(b.getNumLines(), 4u);
}

TEST(SourceMgr, RendersLineAndCaret) {
  SourceMgr mgr;
  mgr.addBuffer("f.vorn", "first\n  %x = bad.op\n");
  // Column 8 is the b of bad.op, so the caret line has seven spaces before the caret.
  EXPECT_EQ(mgr.render("f.vorn", 2, 8, DiagnosticKind::Error, "unknown operation"),
            "f.vorn:2:8: error: unknown operation\n"
            "  %x = bad.op\n"
            "       ^\n");
  EXPECT_EQ(mgr.render("f.vorn", 1, 1, DiagnosticKind::Note, "here"),
            "f.vorn:1:1: note: here\nfirst\n^\n");
}

// The caret line repeats the tabs of the source line and turns other characters into spaces, so it
// lines up at whatever tab width. Column 5 is y, counting a tab as one column: two tabs, then two
// spaces for x and the blank.
TEST(SourceMgr, CaretFollowsTabs) {
  SourceMgr mgr;
  mgr.addBuffer("t", "\t\tx y\n");
  EXPECT_EQ(mgr.render("t", 1, 5, DiagnosticKind::Warning, "w"),
            "t:1:5: warning: w\n\t\tx y\n\t\t  ^\n");
}

TEST(SourceMgr, UnknownBufferOrLineGivesOnlyTheHeader) {
  SourceMgr mgr;
  mgr.addBuffer("a", "x\n");
  EXPECT_EQ(mgr.render("b", 3, 2, DiagnosticKind::Error, "m"), "b:3:2: error: m\n");
  EXPECT_EQ(mgr.render("a", 9, 1, DiagnosticKind::Error, "m"), "a:9:1: error: m\n");
  EXPECT_EQ(mgr.render("a", 0, 0, DiagnosticKind::Error, "m"), "a: error: m\n");
}

TEST(SourceMgr, ControlBytesAreMasked) {
  SourceMgr mgr;
  // The explicit length takes four bytes: two control bytes, z and 0x7f. The text has no line end,
  // so the rendering has to supply the one before the caret.
  mgr.addBuffer("bin", std::string("\x01\x02z\x7f", 4));
  EXPECT_EQ(mgr.render("bin", 1, 1, DiagnosticKind::Error, "m"), "bin:1:1: error: m\n??z?\n^\n");
}

TEST(SourceMgr, LatestBufferOfANameWins) {
  SourceMgr mgr;
  const SourceBuffer &first = mgr.addBuffer("same", "one\n");
  const SourceBuffer &second = mgr.addBuffer("same", "two\n");
  EXPECT_EQ(mgr.findBuffer("same"), &second);
  // The older buffer stays alive and can still be found by address; just the lookup by name moves
  // to the newer one.
  EXPECT_EQ(mgr.findBufferContaining(first.getContents().data()), &first);
  EXPECT_EQ(mgr.render("same", 1, 1, DiagnosticKind::Error, "m"), "same:1:1: error: m\ntwo\n^\n");
}

// A file that fills its last page exactly and ends without a line end: a position lookup or a
// rendering that read one byte past the text would read past the file's bytes.
TEST(SourceMgr, FileEndingAtAPageWithoutLineEnd) {
  std::random_device random;
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vorn-sourcemgr-" + std::to_string(random()) + ".vorn");
  std::string text = "first\n";
  std::string last = "  %v = tail";
  // The sizes work out as 6 + 4079 + 1 = 4086 bytes here. The next two lines drop the line feed
  // and turn the final # into one, leaving 4085, and the 11 bytes of last bring the total to 4096.
  text += std::string(4096 - text.size() - last.size(), '#') + "\n";
  text.erase(text.size() - 1);
  text.back() = '\n';
  text += last;
  ASSERT_EQ(text.size(), 4096u);
  // Binary mode keeps the line feeds as single bytes, which the exact size depends on.
  std::FILE *file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  oskel::FileText contents;
  bool opened = false;
  bool read = oskel::FileText::read(path.string(), contents, opened);
  // Removed before the result is asserted, so a failed read leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(read);
  SourceMgr mgr;
  const SourceBuffer &buffer = mgr.addBuffer("m.vorn", std::move(contents));
  ASSERT_EQ(buffer.getContents(), text);
  const char *end = buffer.getContents().data() + text.size();
  // The end pointer is one past the last byte and must still count as inside this buffer.
  EXPECT_EQ(mgr.findBufferContaining(end), &buffer);
  SourceBuffer::LineColumn lc = buffer.getLineColumn(end);
  EXPECT_EQ(lc.line, 3u);
  EXPECT_EQ(lc.column, last.size() + 1);
  EXPECT_EQ(mgr.render("m.vorn", 3, 8, DiagnosticKind::Error, "m"),
            "m.vorn:3:8: error: m\n" + last + "\n       ^\n");
}

} // namespace
