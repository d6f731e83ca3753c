# Kestrune SFX. `make test` on a fresh machine installs what is missing,
# builds both toolchains and runs every test.
JOBS ?= $(shell nproc)
# Sub-makes (the generated build files) do not announce every folder.
MAKEFLAGS += --no-print-directory
PRESETS := win32 native

.PHONY: all deps build test install fuzz bench stub-size clean

all: build

deps:
	@bash scripts/install-deps.sh

# The Windows build comes first: the native tests pack with its stub.
# build/.built marks a whole build, for make install.
build: deps
	@for p in $(PRESETS); do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done
	@touch build/.built

# Ends, when anything failed, with what did: each failed test of each
# preset, and the Wine suite's failed scenarios (scripts/test-summary.sh).
test: build
	@failed=; for p in $(PRESETS); do \
	  rm -f build/$$p/Testing/Temporary/LastTestsFailed.log; \
	  ctest --preset $$p -j $(JOBS) || failed="$$failed $$p"; \
	done; \
	[ -z "$$failed" ] || { bash scripts/test-summary.sh $$failed; exit 1; }

# ksfx under PREFIX: bin/ksfx, its stub in share/ksfx/, its manual page in
# share/man/man1/ and its bash completion in share/bash-completion/completions/.
# DESTDIR, when given, goes in front of every path (for packaging).
# What `make build` made is installed as it is: it builds first only when
# there is no whole build or a source is newer than it, so that `sudo make
# install` after a build by the user writes nothing into build/. The install
# rules run from tools/ksfx's own script: the top-level one (cmake --install)
# would also write its manifest into the build folder.
PREFIX ?= /usr/local
SOURCES := CMakeLists.txt CMakePresets.json cmake scripts src tools
install:
	@if [ ! -e build/.built ] || [ -n "$$(find $(SOURCES) -type f -newer build/.built ! -name '*.pyc' -print -quit)" ]; then \
	  $(MAKE) build; \
	fi
	@DESTDIR='$(DESTDIR)' cmake -DCMAKE_INSTALL_PREFIX='$(PREFIX)' -DCMAKE_INSTALL_DO_STRIP=1 \
	  -P build/native/tools/ksfx/cmake_install.cmake

# Every fuzz target of tests/fuzz for FUZZ_SECONDS each, new inputs kept in
# build/fuzz/corpus (the committed seeds stay as they are). FUZZ_WORKERS
# above 1 runs that many processes for each target (libFuzzer's -fork);
# FUZZERS=package_fuzzer picks targets.
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
FUZZ_FORK := $(if $(filter-out 1,$(FUZZ_WORKERS)),-fork=$(FUZZ_WORKERS))
FUZZERS ?= $(patsubst tests/fuzz/%.cpp,%,$(wildcard tests/fuzz/*_fuzzer.cpp))
fuzz:
	@bash scripts/install-deps.sh fuzz
	@cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS) --target $(FUZZERS)
	@for f in $(FUZZERS); do \
	  name=$${f%_fuzzer}; mkdir -p build/fuzz/corpus/$$name; \
	  build/fuzz/tests/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $(FUZZ_FORK) \
	    build/fuzz/corpus/$$name tests/fuzz/corpus/$$name || exit 1; \
	done

# Throughput benchmarks, built with release flags, on a corpus they generate
# once under build/ (see bench/run.sh); the whole-extraction figures pack with
# the stub of the Windows build, the wizard's figure needs all of it (the
# stub, ksfx.exe, the e2e driver).
bench: build
	@cmake --preset release >/dev/null && cmake --build --preset release -j $(JOBS) --target benchmarks ksfx
	@bash bench/run.sh build/release

# What each part of the stub costs in bytes (each src/ folder's code and
# data, the runtime, imports, resources, relocations, headers, padding) and
# the headroom left of its 65,536 bytes.
stub-size: deps
	@cmake --preset win32 >/dev/null && cmake --build --preset win32 -j $(JOBS) --target stub-size

# The main job: pack examples/ and run the package under Wine through its
# four pages, with a screenshot of each (build/demo/*.png).
demo: build
	@python3 scripts/demo.py

clean:
	rm -rf build
