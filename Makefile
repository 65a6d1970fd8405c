# Newcomer entry points: `make run` and `make test`; `make install` puts the
# Release build's varn in $(PREFIX)/bin.
JOBS ?= $(shell nproc)
ARGS ?= demo
PREFIX ?= /usr/local
CMAKE_COMMON := -G Ninja
WERROR := $(if $(CI),ON,OFF)
# CI keeps line tables only: sanitizer reports still name file and line, and
# the test build compiles a quarter faster without full debug info.
DEBUG_INFO := -DCMAKE_CXX_FLAGS_DEBUG=$(if $(CI),-g1,-g)

.PHONY: deps deps-build run build install test bench fuzz clean

# Each target installs what it needs and no more: building and running varn
# takes no test library and no npm package.
deps:
	@bash scripts/install-deps.sh test

deps-build:
	@bash scripts/install-deps.sh build

build: deps-build
	cmake -S . -B build $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DVARN_BUILD_TESTS=OFF
	cmake --build build -j $(JOBS) --target varn

run: build
	./build/varn $(ARGS)

# DESTDIR stages the install for packaging.
install: build
	install -D -m 0755 build/varn $(DESTDIR)$(PREFIX)/bin/varn

test: deps
	cmake -S . -B build-test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DVARN_SANITIZE=ON -DVARN_WERROR=$(WERROR) $(DEBUG_INFO)
	cmake --build build-test -j $(JOBS)
	cd build-test && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

bench:
	@bash scripts/install-deps.sh bench
	cmake -S . -B build-bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DVARN_BUILD_TESTS=OFF -DVARN_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@bash bench/js_engine.sh install
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || true; done

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS on
# its corpus (seeded from fuzz/corpus/<name>/). Not part of `make test`.
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps.sh fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARN_BUILD_FUZZ=ON -DVARN_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target varn_fuzzers
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  name=$${f##*/fuzz_}; corpus=build-fuzz/corpus/$$name; mkdir -p $$corpus; \
	  if [ -d fuzz/corpus/$$name ]; then cp -n fuzz/corpus/$$name/* $$corpus/; fi; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$corpus || exit 1; \
	done

clean:
	rm -rf build build-test build-bench build-fuzz
