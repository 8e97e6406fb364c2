// Memory taken straight from the system: large zero-filled blocks, which the kernel is asked to
// back with huge pages, and the whole contents of a file, read into one when the file is a
// regular one.
#pragma once

#include <oskel/Compiler.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace oskel {

// The size of a huge page, and the alignment of every large block at least that big.
inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// A zero-filled block of at least `bytes` bytes, aligned to the page, and to kHugePageBytes when
// it is at least that big; those are offered to the kernel for huge pages, which cuts the page
// faults of filling them (where huge pages are off the block simply stays in small pages). Null
// when the system cannot give that much, and for a zero size. Not for blocks much smaller than
// a page: each is a mapping of its own.
OSKEL_EXPORT void *allocateLargeBlock(std::size_t bytes);
// Returns a block of allocateLargeBlock; `bytes` is the size it was asked for. Null is ignored.
OSKEL_EXPORT void freeLargeBlock(void *block, std::size_t bytes);

// A zero-filled array of `bytes` bytes for a table that may grow large: from the heap below
// kHugePageBytes, where a mapping of its own would cost more than it saves, a large block from
// there on. Null when out of memory. Free with freeZeroedArray and the same size.
OSKEL_EXPORT void *allocateZeroedArray(std::size_t bytes);
OSKEL_EXPORT void freeZeroedArray(void *array, std::size_t bytes);

// The bytes of a file: a large block a regular file was read into, or a string the bytes were
// read into for anything else (a pipe, a terminal, a file whose size the system does not know).
// In both forms the byte after the text is a readable NUL, as after a string's contents. Movable;
// the text stays at the same address when the object moves, except for short strings.
class OSKEL_EXPORT FileText {
public:
  FileText() = default;
  // Takes over text that is already in memory.
  explicit FileText(std::string text) : Owned(std::move(text)) {}
  FileText(FileText &&other) noexcept;
  FileText &operator=(FileText &&other) noexcept;
  FileText(const FileText &) = delete;
  FileText &operator=(const FileText &) = delete;
  ~FileText();

  // Reads the file at `path`, standard input for "-". False when it cannot be opened, with
  // `opened` false, or when it opened but could not be read (a directory), with `opened` true.
  static bool read(const std::string &path, FileText &out, bool &opened);

  std::string_view getText() const {
    return Block ? std::string_view(Block, BlockText) : std::string_view(Owned);
  }

private:
  void release();

  std::string Owned;
  // The block a regular file was read into, the bytes of text in it, and the size it was asked
  // for (the text and at least one NUL).
  char *Block = nullptr;
  std::size_t BlockText = 0;
  std::size_t BlockBytes = 0;
};

} // namespace oskel
