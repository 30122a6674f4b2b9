# The two commands of the README: `make run` builds and starts the launcher, `make test` builds and tests everything.
BUILD       ?= build
CHECK_BUILD ?= build-check
TSAN_BUILD  ?= build-tsan
# What `make tsan` runs, and how many times in a row (it stops at the first failure).
TSAN_TESTS  ?= Races
TSAN_REPEAT ?= 20
FUZZ_SECONDS ?= 60
# How many compile jobs a build runs: JOBS when given, else what `make -jN` was given, else CMake's
# own default (CMAKE_BUILD_PARALLEL_LEVEL, or the build tool's), which a bare `make -j` leaves too.
# Expanded in the recipes, where MAKEFLAGS holds -jN. The build tool is given the number alone
# (MAKEFLAGS emptied): Ninja takes no share of make's jobs, and a Makefiles tree's make would warn
# that its -jN overrides them.
JOBS       ?=
build_jobs  = $(if $(JOBS),-j $(JOBS),$(filter-out -j,$(filter -j%,$(MAKEFLAGS))))
# The number the build's jobs follow (empty: none given).
jobs_given  = $(or $(JOBS),$(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))))
# Tests run two per build job, else two per CPU: most of a test's time is spent waiting on a child
# process, a socket or the browser, so one per CPU leaves the CPUs half idle.
TEST_JOBS  ?= $(shell echo $$((2 * $(or $(jobs_given),$$(nproc)))))
# Where `make install` puts the launcher; DESTDIR (empty unless given) goes before it.
PREFIX     ?= /usr/local
DESTDIR    ?=
# A new tree is made with Ninja; a tree that is configured already keeps the generator it has.
generator   = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)
# The project's own trees put the compiler cache, where there is one, in front of each compile (a
# plain CMake configure uses none unless given CMAKE_<LANG>_COMPILER_LAUNCHER). ccache caches a
# compile that reads a precompiled header only when it need not vouch for what such a header hides
# from it (the macros it defines, the time macros, its headers' file times): told so for these
# compiles alone, through the environment (Debian 12's ccache 4.7 takes no settings on its command
# line), never in the user's ccache configuration. With clang the header is also made without file
# times (cmake/QuenvarBuildSpeed.cmake), else each one made anew differs and misses. ccache is
# looked for when a configure runs, after the install-deps step that brings it: looked for as make
# starts, a fresh machine's first tree would go without it and the next configure would build the
# whole tree again.
CCACHE      = $(shell command -v ccache)
ccache_launcher = env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;$(CCACHE)
compiler_cache = $(if $(CCACHE),'-DCMAKE_C_COMPILER_LAUNCHER=$(ccache_launcher)' '-DCMAKE_CXX_COMPILER_LAUNCHER=$(ccache_launcher)')
# Which of scripts/install-deps' lists a target installs: building and running the launcher, unless
# the target (or the target that asked for this one) needs more.
DEPS       ?= run
# What the sanitized build's scripts/install-deps list is: the build's own, or the tests' as well.
CHECK_DEPS ?= fuzz
BENCH_BUILD ?= build-bench

.PHONY: deps configure launcher build run check-deps check-configure check-build test tsan fuzz bench install clean screenshots

deps:
	@bash scripts/install-deps $(DEPS)

# build/ holds what `make run` needs: the launcher program, its page and its icons, not the test
# programs or the benchmarks (which `make test` and `make bench` build in trees of their own), so
# neither GoogleTest nor the benchmarks' tools are needed to configure it.
configure: deps
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) $(compiler_cache) -DQUENVAR_TESTS=OFF -DQUENVAR_BENCH=OFF

launcher: configure
	MAKEFLAGS= cmake --build $(BUILD) $(build_jobs) --target quenvar

# Every target of build/.
build: configure
	MAKEFLAGS= cmake --build $(BUILD) $(build_jobs)

# The program is built into build/bin/: a launcher in a folder named "bin" keeps the player's
# accounts, settings and instances in the user's data folder (~/.local/share/quenvar), never in
# the build tree, which `make clean` removes. While the tree holds data an older `make run` kept
# there, the launcher is not started (it would begin a data folder of its own that the move then
# has to go around): `make run` names the data and ends with the command that moves it.
run: launcher
	@bash scripts/older-run-data $(BUILD) >&2
	$(BUILD)/bin/quenvar

# One build serves every test and the fuzz targets, so each source is compiled once: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers' coverage instrumentation, without
# the benchmarks (`make bench` builds those). Line tables are all a sanitizer report needs, and
# lld links the large instrumented programs several times faster than the default linker.
check-deps:
	@bash scripts/install-deps $(CHECK_DEPS)

# The configure, a step of its own: a test configures a tree as `make test` does, without building it.
check-configure: check-deps
	CC=clang CXX=clang++ cmake -S . -B $(CHECK_BUILD) $(call generator,$(CHECK_BUILD)) $(compiler_cache) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAR_FUZZ=ON -DQUENVAR_BENCH=OFF \
	  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld

check-build: check-configure
	MAKEFLAGS= cmake --build $(CHECK_BUILD) $(build_jobs)

# Every test (unit, window, end-to-end, front end) in the sanitized build. Leak reports are off:
# GTK and WebKitGTK keep their allocations until exit.
test: CHECK_DEPS = test
test: check-build
	cd $(CHECK_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# Not part of CI: ThreadSanitizer over the tests of commands that run at once, repeated, since a
# race shows only on the runs that hit it. Its own build (ThreadSanitizer excludes the others).
tsan: DEPS = tsan
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) $(call generator,$(TSAN_BUILD)) $(compiler_cache) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAR_FUZZ=OFF -DQUENVAR_BENCH=OFF -DQUENVAR_TSAN=ON -DQUENVAR_TEST_SHARDS=OFF \
	  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
	MAKEFLAGS= cmake --build $(TSAN_BUILD) $(build_jobs)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest -R '$(TSAN_TESTS)' --repeat until-fail:$(TSAN_REPEAT) \
	  --output-on-failure -j $(or $(jobs_given),$(shell nproc)) --timeout 600

fuzz: check-build
	bash scripts/run-fuzzers $(CHECK_BUILD) $(FUZZ_SECONDS)

# PNGs of each main screen in each skin, drawn by the page build/ builds, with a stand-in bridge
# (playwright-core, one of the page's test tools), on the Node the page's build uses.
screenshots: DEPS = test
screenshots: configure
	MAKEFLAGS= cmake --build $(BUILD) $(build_jobs) --target quenvar-ui
	cd ui && PATH="$(CURDIR)/ui/.node/node_modules/.bin:$$PATH" QUENVAR_UI_DIST="$(abspath $(BUILD))/ui/dist" \
	  node tests/page/screenshots.mjs "$(abspath $(BUILD))/screenshots"

# The benchmarks, in a release tree of their own with the test programs (the launch benchmark
# starts the tests' fake game).
bench: DEPS = bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) $(call generator,$(BENCH_BUILD)) $(compiler_cache) -DQUENVAR_BENCH=ON -DQUENVAR_TESTS=ON
	MAKEFLAGS= cmake --build $(BENCH_BUILD) $(build_jobs)
	bash scripts/run-benchmarks $(BENCH_BUILD)

# The launcher `make run` builds (built first if missing or out of date: the launcher alone), its
# desktop entry and icons, under PREFIX; DESTDIR puts the whole tree under another folder. A tree
# BUILD names that is already configured is used as it is, whatever generator made it. The
# installed copy is stripped; the build tree keeps its debug information.
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) --no-print-directory configure
	MAKEFLAGS= cmake --build $(BUILD) $(build_jobs) --target quenvar
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Removes the build trees, but never a player's launcher data: a tree in which an older `make run`
# kept it (beside the program, in build/src/app/) is left whole until the data is moved out.
clean:
	@bash scripts/older-run-data $(BUILD) $(CHECK_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) >&2 || \
	  { echo "make clean: nothing was removed" >&2; exit 1; }
	rm -rf $(BUILD) $(CHECK_BUILD) $(TSAN_BUILD) $(BENCH_BUILD)
