// Replays fuzz inputs through a target without the fuzzing engine: every file named on the
// command line, and every regular file inside the directories named, one call each. A golden IR
// file (.vorn) is also replayed case by case, each case running from its "// case:" line.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

bool replay(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  std::fflush(stdout);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  if (path.extension() != ".vorn")
    return true;
  std::vector<std::size_t> starts;
  for (std::size_t at = bytes.find("// case:"); at != std::string::npos;
       at = bytes.find("// case:", at + 1))
    if (at == 0 || bytes[at - 1] == '\n')
      starts.push_back(at);
  starts.push_back(bytes.size());
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    std::string_view chunk = std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size());
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto &entry : std::filesystem::recursive_directory_iterator(arg, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto &file : files)
    if (!replay(file))
      return 1;
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
