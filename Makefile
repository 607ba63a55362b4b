# Quillmoor: `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz` (600 for `make fuzz-long`),
# SMOKE_SECONDS within `make test`. FUZZ_TARGETS names the targets to run (default: all).
FUZZ_SECONDS ?= 60
SMOKE_SECONDS ?= 5
FUZZ_TARGETS ?=

.PHONY: all deps configure build run install package test test-asan fuzz fuzz-long fuzz-smoke bench clean

all: build

deps:
	@scripts/install-deps

# The configurations are named in CMakePresets.json; the folders can still be chosen here.
$(BUILD)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS)

configure: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quillmoor

# The program, its desktop entry, icon and metainfo under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/package.
package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package

# The normal tests, then the same tests built with sanitizers, then a short run of every
# fuzz target over its corpus. Window tests drive a real display: one retry keeps a stray
# X event from failing a run.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory fuzz-smoke

# Every test that needs no window, with AddressSanitizer, LeakSanitizer and UBSan.
test-asan: deps
	scripts/test-asan $(ASAN_BUILD) $(JOBS)

fuzz: deps
	JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_BUILD) $(FUZZ_TARGETS)

# Ten minutes per target; the inputs that reach new code are added to fuzz/corpus/<target>.
# Then 2,000 random Hugo sites are listed by Hugo and by the program.
fuzz-long: FUZZ_SECONDS = 600
fuzz-long: deps build
	JOBS=$(JOBS) FUZZ_KEEP_CORPUS=1 scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_BUILD) $(FUZZ_TARGETS)
	QUILLMOOR_SITE_TREES=2000 $(BUILD)/tests/sites/site_tests --gtest_filter='RandomHugoSites.*'

fuzz-smoke: deps
	JOBS=$(JOBS) FUZZ_SMOKE=1 scripts/fuzz $(SMOKE_SECONDS) $(FUZZ_BUILD)

bench: build
	scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
