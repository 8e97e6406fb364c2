// Large blocks as anonymous mappings trimmed to a huge-page boundary, and file contents read into
// such a block, or into a string for what has no known size.
#include <oskel/SystemMemory.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace oskel {
namespace {

std::size_t pageBytes() {
  static const std::size_t bytes = [] {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : std::size_t(4096);
  }();
  return bytes;
}

constexpr std::size_t roundUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The bytes a block of that size really spans: whole huge pages from kHugePageBytes on, so that
// its tail is not left to small pages; whole pages below.
std::size_t spanOf(std::size_t bytes) {
  return roundUp(bytes, bytes >= kHugePageBytes ? kHugePageBytes : pageBytes());
}

void *mapAnonymous(std::size_t bytes) {
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

} // namespace

void *allocateLargeBlock(std::size_t bytes) {
  // Rounding a size this close to the top of the address space would wrap around.
  if (bytes == 0 || bytes > SIZE_MAX / 2)
    return nullptr;
  std::size_t span = spanOf(bytes);
  if (span < kHugePageBytes)
    return mapAnonymous(span);
  // The system aligns a mapping to the page only: one a huge page longer than asked holds an
  // aligned block, and its two ends are handed back.
  std::size_t padded = span + kHugePageBytes - pageBytes();
  char *raw = static_cast<char *>(mapAnonymous(padded));
  if (!raw)
    return nullptr;
  char *block = reinterpret_cast<char *>(
      roundUp(reinterpret_cast<std::uintptr_t>(raw), std::uintptr_t(kHugePageBytes)));
  if (block != raw)
    munmap(raw, std::size_t(block - raw));
  if (char *tail = block + span; tail != raw + padded)
    munmap(tail, std::size_t(raw + padded - tail));
  // Refused where huge pages are off; the block then stays in small pages.
  (void)madvise(block, span, MADV_HUGEPAGE);
  return block;
}

void freeLargeBlock(void *block, std::size_t bytes) {
  if (block)
    munmap(block, spanOf(bytes));
}

void *allocateZeroedArray(std::size_t bytes) {
  return bytes < kHugePageBytes ? std::calloc(bytes ? bytes : 1, 1) : allocateLargeBlock(bytes);
}

void freeZeroedArray(void *array, std::size_t bytes) {
  if (bytes < kHugePageBytes)
    std::free(array);
  else
    freeLargeBlock(array, bytes);
}

FileText::FileText(FileText &&other) noexcept
    : Owned(std::move(other.Owned)), Block(std::exchange(other.Block, nullptr)),
      BlockText(std::exchange(other.BlockText, 0)), BlockBytes(std::exchange(other.BlockBytes, 0)) {
}

FileText &FileText::operator=(FileText &&other) noexcept {
  if (this != &other) {
    release();
    Owned = std::move(other.Owned);
    Block = std::exchange(other.Block, nullptr);
    BlockText = std::exchange(other.BlockText, 0);
    BlockBytes = std::exchange(other.BlockBytes, 0);
  }
  return *this;
}

FileText::~FileText() { release(); }

void FileText::release() {
  freeLargeBlock(Block, BlockBytes);
  Block = nullptr;
  BlockText = 0;
  BlockBytes = 0;
}

bool FileText::read(const std::string &path, FileText &out, bool &opened) {
  bool isStdin = path == "-";
  int fd = isStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  opened = fd >= 0;
  if (!opened)
    return false;
  struct FdCloser {
    int fd;
    bool owned;
    ~FdCloser() {
      if (owned)
        ::close(fd);
    }
  } closer{fd, !isStdin};
  out = FileText();
  struct stat info;
  // A regular file of known size is read in one go into a zero-filled block of that size plus
  // one, whose pages are offered for huge pages: one copy, few page faults, and the byte after
  // the text is a NUL. It is read, not mapped, so a file cut short while the tool runs gives the
  // bytes read so far instead of a fault. A size of 0 may still have contents (files of /proc),
  // so those are read as a stream. Standard input that a command before has read into is read
  // on from there as a stream too.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      std::uintmax_t(info.st_size) < SIZE_MAX / 2 && (!isStdin || lseek(fd, 0, SEEK_CUR) == 0)) {
    std::size_t size = std::size_t(info.st_size);
    if (char *block = static_cast<char *>(allocateLargeBlock(size + 1))) {
      std::size_t used = 0;
      while (used < size) {
        ssize_t got = ::read(fd, block + used, size - used);
        if (got > 0) {
          used += std::size_t(got);
          continue;
        }
        // A signal that arrives before any byte is read is not an error of the file.
        if (got < 0 && errno == EINTR)
          continue;
        if (got < 0) {
          freeLargeBlock(block, size + 1);
          return false;
        }
        // The file got shorter since its size was taken: what was read is the text.
        break;
      }
      out.Block = block;
      out.BlockText = used;
      out.BlockBytes = size + 1;
      return true;
    }
  }
  std::string text;
  std::size_t used = 0;
  while (true) {
    if (text.size() - used < 4096)
      text.resize(text.empty() ? 65536 : text.size() * 2);
    ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got > 0) {
      used += std::size_t(got);
      continue;
    }
    // A signal that arrives before any byte is read is not an error of the file.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    break;
  }
  text.resize(used);
  out.Owned = std::move(text);
  return true;
}

} // namespace oskel
