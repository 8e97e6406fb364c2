# Short commands over the CMake presets (CMakePresets.json); builds land in build/<preset>.
#   make example       build, then fold the bundled example with the vorn tool
#   make test          build the release preset and run every test through ctest
#   make asan          the same under the address and undefined-behaviour sanitizers
#   make format-check  fail if any tracked C++ file differs from its clang-format output
#   make include-check fail if any tracked file includes a header from outside the allowed set
#   make bench         build the release preset and run every benchmark program
#   make format FILES=...  rewrite the named files in the project's clang-format style

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: example test asan bench format-check format include-check release-build asan-build

release-build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan-build:
	cmake --preset asan-ubsan
	cmake --build --preset asan-ubsan -j $(JOBS)

example: release-build
	./build/release/bin/vorn --fold examples/fold.vorn

test: release-build
	ctest --preset release $(CTEST_FLAGS)

asan: asan-build
	ctest --preset asan-ubsan $(CTEST_FLAGS)

bench: release-build
	@set -e; for program in build/release/bin/bench-*; do echo "== $$program"; $$program; done

FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp')

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

# Formats the files named by FILES=..., so that each change touches only its own files.
format:
	@test -n "$(FILES)" || { echo "usage: make format FILES='<files>'"; exit 2; }
	clang-format -i $(FILES)

include-check:
	.ci/check-includes
