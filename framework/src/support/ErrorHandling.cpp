// The fatal-error routine: one message to standard error, then abort.
#include <oskel/ErrorHandling.h>
#include <oskel/SmallVector.h>
#include <oskel/raw_ostream.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace oskel {

void report_fatal_error(StringRef message, bool genCrashDiag) {
  (void)genCrashDiag;
  // Pending standard output goes first so it is not lost with the process.
  outs().flush();
  std::fflush(stdout);
  std::string text = "fatal error: ";
  text.append(message.data(), message.size());
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

void report_fatal_error(const char *message, bool genCrashDiag) {
  report_fatal_error(StringRef(message), genCrashDiag);
}

void report_fatal_error(const std::string &message, bool genCrashDiag) {
  report_fatal_error(StringRef(message), genCrashDiag);
}

namespace detail {

void unreachableInternal(const char *message, const char *file, unsigned line) {
  std::fflush(stdout);
  std::fprintf(stderr, "unreachable executed at %s:%u: %s\n", file, line, message ? message : "");
  std::fflush(stderr);
  std::abort();
}

void reportSmallVectorOverflow(std::size_t requested) {
  report_fatal_error("SmallVector capacity overflow: " + std::to_string(requested) +
                     " elements requested");
}

} // namespace detail
} // namespace oskel
