# The two commands of the README: `make run` builds and starts the launcher, `make test` builds and tests everything.
BUILD       ?= build
CHECK_BUILD ?= build-check
TSAN_BUILD  ?= build-tsan
# What `make tsan` runs, and how many times in a row (it stops at the first failure).
TSAN_TESTS  ?= Races
TSAN_REPEAT ?= 20
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
# Tests run two per CPU: most of a test's time is spent waiting on a child process, a socket or
# the browser, so one per CPU leaves the CPUs half idle.
TEST_JOBS  ?= $(shell echo $$((2 * $(JOBS))))
# Where `make install` puts the launcher; DESTDIR (empty unless given) goes before it.
PREFIX     ?= /usr/local
DESTDIR    ?=
CMAKE_GEN  := -G Ninja

.PHONY: deps configure launcher build run check-build test tsan fuzz bench install clean screenshots

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

# What `make run` needs: the launcher program and its page (and what they need), not the test
# programs or the benchmarks, which `make test` and `make bench` build.
launcher: configure
	cmake --build $(BUILD) -j $(JOBS) --target quenvar

# Every target of build/, the benchmarks among them.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: launcher
	$(BUILD)/src/app/quenvar

# One build serves every test and the fuzz targets, so each source is compiled once: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers' coverage instrumentation, without
# the benchmarks (`make bench` builds those). Line tables are all a sanitizer report needs, and
# lld links the large instrumented programs several times faster than the default linker.
check-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(CHECK_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAR_FUZZ=ON -DQUENVAR_BENCH=OFF \
	  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
	cmake --build $(CHECK_BUILD) -j $(JOBS)

# Every test (unit, window, end-to-end, front end) in the sanitized build. Leak reports are off:
# GTK and WebKitGTK keep their allocations until exit.
test: check-build
	cd $(CHECK_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# Not part of CI: ThreadSanitizer over the tests of commands that run at once, repeated, since a
# race shows only on the runs that hit it. Its own build (ThreadSanitizer excludes the others).
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAR_FUZZ=OFF -DQUENVAR_BENCH=OFF -DQUENVAR_TSAN=ON -DQUENVAR_TEST_SHARDS=OFF \
	  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest -R '$(TSAN_TESTS)' --repeat until-fail:$(TSAN_REPEAT) \
	  --output-on-failure -j $(JOBS) --timeout 600

fuzz: check-build
	bash scripts/run-fuzzers $(CHECK_BUILD) $(FUZZ_SECONDS)

# PNGs of each main screen in each skin, drawn by the built page with a stand-in bridge.
screenshots: deps
	cd ui && npm run --silent build && node tests/page/screenshots.mjs ../$(BUILD)/screenshots

bench: build
	bash scripts/run-benchmarks $(BUILD)

# The launcher `make run` builds (built first if missing or out of date: the launcher alone), its
# desktop entry and icons, under PREFIX; DESTDIR puts the whole tree under another folder. A tree
# BUILD names that is already configured is used as it is, whatever generator made it. The
# installed copy is stripped; the build tree keeps its debug information.
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target quenvar
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(TSAN_BUILD)
