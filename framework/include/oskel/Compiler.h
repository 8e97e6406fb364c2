// Compiler portability macros shared by every library of the framework and the dialect.
#pragma once

// Marks a declaration as part of a shared library's public ABI; everything else is hidden.
#define OSKEL_EXPORT __attribute__((visibility("default")))

#define OSKEL_LIKELY(x) __builtin_expect(!!(x), 1)
#define OSKEL_UNLIKELY(x) __builtin_expect(!!(x), 0)
