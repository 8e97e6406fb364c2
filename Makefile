# Short commands over the CMake presets (CMakePresets.json); builds land in build/<preset>.
#   make example       build, then fold the bundled example with the vorn tool
#   make test          build the release preset and run every test through ctest
#   make asan          the same under the address and undefined-behaviour sanitizers
#   make format-check  fail if any tracked C++ file differs from its clang-format output
#   make include-check fail if any tracked file includes a header from outside the allowed set
#   make bench         build the release preset and run every benchmark program
#   make fuzz          build the fuzz programs with clang in build/fuzz, run each FUZZ_SECONDS
#   make tsan          the concurrency tests under the thread sanitizer
#   make format FILES=...  rewrite the named files in the project's clang-format style

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CTEST_FLAGS ?= --output-on-failure -j $(JOBS)

.PHONY: example test asan bench fuzz tsan format-check format include-check release-build asan-build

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

FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -O1 -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all \
  -fno-omit-frame-pointer
# The shared libraries link with no undefined symbols, so they take the sanitizer runtime as a
# shared library too.
FUZZ_LINK = -fsanitize=address,undefined -shared-libasan \
  -Wl,-rpath,$(shell clang -print-runtime-dir 2>/dev/null)

fuzz:
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVORN_BUILD_FUZZERS=ON -DVORN_BUILD_BENCH=OFF \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(FUZZ_LINK)" "-DCMAKE_SHARED_LINKER_FLAGS=$(FUZZ_LINK)"
	cmake --build build/fuzz -j $(JOBS) --target vorn-fuzzers
	test/fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan $(CTEST_FLAGS)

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
