# Entry points. `make test` is what CI runs; `make bench` is never part of it.
JOBS ?= $(shell nproc)
# ci: the test build made to build fast from cold (unity batches, no optimisation, line
# tables only), what `make test` and CI run; dev: the same tests file by file with full debug
# information, for working on one area (`make test PRESET=dev`).
PRESET ?= ci
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all bootstrap configure build check format test bench run clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Layer directions and format: quick, so they run before the build.
check: bootstrap
	@scripts/check-layers
	@scripts/check-format

format:
	@scripts/check-format --fix

test: check build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@for b in build-release/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b" || exit 1; done

# Opens Tolvane on the bundled fixtures in mock mode: no backend tool needed.
run: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target Tolvane
	@TOLVANE_MOCK=1 TOLVANE_FIXTURES=$(CURDIR)/Fixtures build-release/Sources/Tolvane

clean:
	rm -rf build build-ci build-release
