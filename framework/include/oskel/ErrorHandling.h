// The fatal-error routine and the unreachable marker.
#pragma once

#include <oskel/Compiler.h>
#include <oskel/StringRef.h>

#include <string>

namespace oskel {

// Flushes standard output, writes "fatal error: ", the message exactly as given and a newline to
// standard error, and aborts. genCrashDiag says whether the caller asks for a crash report; the
// process aborts either way so that the failure is never mistaken for a normal exit.
[[noreturn]] OSKEL_EXPORT void report_fatal_error(StringRef message, bool genCrashDiag = true);
[[noreturn]] OSKEL_EXPORT void report_fatal_error(const char *message, bool genCrashDiag = true);
[[noreturn]] OSKEL_EXPORT void report_fatal_error(const std::string &message,
                                                  bool genCrashDiag = true);

namespace detail {
[[noreturn]] OSKEL_EXPORT void unreachableInternal(const char *message, const char *file,
                                                   unsigned line);
} // namespace detail

} // namespace oskel

// Marks a point the program can never reach; reaching it prints the message and location and
// aborts, in every build mode.
#define OSKEL_UNREACHABLE(msg) ::oskel::detail::unreachableInternal(msg, __FILE__, __LINE__)
