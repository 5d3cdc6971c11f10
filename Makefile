# Kestrun's entry points. Every target installs what is missing first (scripts/install-deps).
#
# Build folders: `build` for `make run`, `make test` and `make bench` (optimised, line tables);
# `build-asan` for `make test SANITIZE=address` (AddressSanitizer and UndefinedBehaviorSanitizer,
# unoptimised: at -O1 and above the undefined-behaviour checks make each compile three to four times
# slower); `build-tsan` for `make test-tsan`; `build-fuzz` for `make fuzz`.
SANITIZE   ?=
ifeq ($(SANITIZE),address)
BUILD      ?= build-asan
BUILD_ARGS  = -DCMAKE_BUILD_TYPE=Debug -DKESTRUN_SANITIZE=ON -DKESTRUN_BUILD_BENCH=OFF
# Leaks are checked in every test but the real-window ones (cmake/Kestrun.cmake). The allocator
# keeps the memory it freed instead of handing it back to the system, and holds 64 MB of freed
# blocks back from reuse rather than 256: every page it hands back or takes fresh is a page fault,
# and the system's share of the tests' CPU time was a third (the same tests take a fifth less so).
TEST_ENV    = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=64 \
              LSAN_OPTIONS=suppressions=$(CURDIR)/tests/ui/kit/gtk/lsan-suppressions.txt \
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else ifeq ($(SANITIZE),)
BUILD      ?= build
BUILD_ARGS  =
TEST_ENV    =
else
$(error SANITIZE is address or empty; the thread sanitizer's run is make test-tsan)
endif
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc)
TEST_JOBS  ?= $(JOBS)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-asan test-tsan run bench fuzz-build fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(BUILD_ARGS) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test. The tests of real windows (label gui) run among the others, each in a virtual display
# and a D-Bus session of its own (tests/ui/kit/gtk/gui-session): no display or bus is needed.
# The tests that run a whole program, with its web processes and server, take a slot each of the
# resource whole_program (cmake/Kestrun.cmake): here one per four jobs, at least one, in a copy of
# the build's resource file of one slot; a ctest run by hand reads the build's.
# A failed test's output is printed again at the end, where a log read from its end shows it.
WHOLE_PROGRAM_SLOTS = $(shell echo $$(( $(JOBS) / 4 > 1 ? $(JOBS) / 4 : 1 )))
test: build
	sed 's/"slots":1}/"slots":$(WHOLE_PROGRAM_SLOTS)}/' $(BUILD)/resources.json > $(BUILD)/make-test-resources.json
	cd $(BUILD) && { $(TEST_ENV) ctest --output-on-failure -j $(TEST_JOBS) \
	  --resource-spec-file make-test-resources.json || { $(CURDIR)/scripts/failed-test-output .; exit 1; }; }

# `make test SANITIZE=address`: every test, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (what CI runs).
test-asan:
	$(MAKE) test SANITIZE=address

# The tests of the code where threads meet (label threads; tests/CMakeLists.txt says which and
# why) under ThreadSanitizer; a report fails the test that made it. Only those programs are built.
# The suppressions cover third-party code only (see the file). Built at -O1: at -O2 every compile
# takes about a third longer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUN_SANITIZE_THREAD=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
	  -DKESTRUN_BUILD_BENCH=OFF -DKESTRUN_BUILD_GUI_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kestrun_thread_tests
	cd $(TSAN_BUILD) && { TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  ctest --output-on-failure -j $(JOBS) -L threads || { $(CURDIR)/scripts/failed-test-output .; exit 1; }; }

# Builds only what it runs: the run program, with the application it runs and the sync server it
# starts beside it. With a display the windows stay until you quit; without one (CI) it walks the
# main path in a virtual display, writes a picture of each step to $(BUILD)/run-state/screens and
# exits. The tests and benchmarks build with `make test` and `make bench`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrun_run
	scripts/run $(BUILD)

# Every benchmark program, briefly, from the optimised build (RelWithDebInfo: -O2, line tables),
# which it names first; it refuses a build with a sanitizer, whose figures compare with nothing.
# Each has BENCH_TIMEOUT seconds (a case it measures in a process of its own has its own bound
# inside), so a benchmark that stops making progress fails the run instead of holding it.
BENCH_TIMEOUT ?= 2400
bench: build
	@scripts/build-type $(BUILD)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; \
	  timeout --kill-after=30 $(BENCH_TIMEOUT) $$b --benchmark_min_time=0.05 || exit 1; done

# Every libFuzzer target in fuzz/, built with clang apart from the main build. CI builds them so
# that they keep building, and runs their seed inputs. With FUZZ_TIME=0 they are built unoptimised,
# for the seeds only (fuzz/CMakeLists.txt).
fuzz-build:
	scripts/install-deps clang libclang-rt-14-dev
	cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTRUN_FUZZ_SEEDS_ONLY=$(if $(filter 0,$(FUZZ_TIME)),ON,OFF) $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs each target over its seed inputs, then fuzzes it for FUZZ_TIME seconds (none with
# FUZZ_TIME=0); new inputs it finds stay in the build directory's corpus.
fuzz: fuzz-build
	@for t in $(FUZZ_BUILD)/*_fuzz; do name=$$(basename $$t); echo "== $$name"; \
	  $$t -timeout=10 fuzz/corpus/$$name/* || exit 1; \
	  [ "$(FUZZ_TIME)" = 0 ] && continue; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  $$t -max_total_time=$(FUZZ_TIME) -timeout=10 -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name || exit 1; done

clean:
	rm -rf build build-asan $(TSAN_BUILD) $(FUZZ_BUILD)
