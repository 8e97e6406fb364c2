# Short commands over the CMake presets (CMakePresets.json); builds land in build/<preset>.
#   make example       build, then run the unit tests
#   make test          build the release preset and run every test through ctest
#   make asan          the same under the address and undefined-behaviour sanitizers
#   make format-check  fail if any tracked C++ file differs from its clang-format output
#   make include-check fail if any tracked file includes a header from outside the allowed set

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: example test asan format-check format include-check release-build asan-build

release-build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan-build:
	cmake --preset asan-ubsan
	cmake --build --preset asan-ubsan -j $(JOBS)

example: release-build
	ctest --preset release $(CTEST_FLAGS) -L unit

test: release-build
	ctest --preset release $(CTEST_FLAGS)

asan: asan-build
	ctest --preset asan-ubsan $(CTEST_FLAGS)

FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp')

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

include-check:
	.ci/check-includes
