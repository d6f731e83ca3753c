# Kestrune SFX. `make test` on a fresh machine installs what is missing,
# builds both toolchains and runs every test.
JOBS ?= $(shell nproc)
PRESETS := win32 native

.PHONY: all deps build test clean

all: build

deps:
	@bash scripts/install-deps.sh

# The Windows build comes first: the native tests pack with its stub.
build: deps
	@for p in $(PRESETS); do \
	  cmake --preset $$p >/dev/null && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

test: build
	@status=0; for p in $(PRESETS); do \
	  ctest --preset $$p -j $(JOBS) || status=1; \
	done; exit $$status

clean:
	rm -rf build
