# Kestrun's entry points. Every target installs what is missing first (scripts/install-deps).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-asan test-tsan run bench fuzz-build fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests of real windows (label gui) run among the others, each in a virtual display and a
# D-Bus session of its own (tests/ui/kit/gtk/gui-session): no display or bus is needed.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, but those of real windows:
# GTK and the web engine keep memory to the end of the process, which LeakSanitizer would report.
# Neither sanitizer run builds what it does not run (benchmarks, real-window tests), and their
# debug information is line tables, all that a report's stack reads.
SANITIZER_ARGS = -DKESTRUN_BUILD_BENCH=OFF -DKESTRUN_BUILD_GUI_TESTS=OFF -DKESTRUN_LINE_TABLES=ON
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUN_SANITIZE=ON \
	  $(SANITIZER_ARGS) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/ui/kit/gtk/lsan-suppressions.txt \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) -LE gui

# The same tests under ThreadSanitizer; a report fails the test that made it. The suppressions
# cover third-party code only (see the file). Built at -O1: at -O2 every compile takes about a
# third longer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUN_SANITIZE_THREAD=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
	  $(SANITIZER_ARGS) $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  ctest --output-on-failure -j $(JOBS) -LE gui

# Builds only what it runs: the run program, with the application it runs and the sync server it
# starts beside it. With a display the windows stay until you quit; without one (CI) it walks the
# main path in a virtual display, writes a picture of each step to $(BUILD)/run-state/screens and
# exits. The tests and benchmarks build with `make test` and `make bench`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrun_run
	scripts/run $(BUILD)

# Every benchmark program, briefly. Each has BENCH_TIMEOUT seconds (a case it measures in a
# process of its own has its own bound inside), so a benchmark that stops making progress fails the
# run instead of holding it.
BENCH_TIMEOUT ?= 2400
bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; \
	  timeout --kill-after=30 $(BENCH_TIMEOUT) $$b --benchmark_min_time=0.05 || exit 1; done

# Every libFuzzer target in fuzz/, built with clang apart from the main build. CI builds them so
# that they keep building.
fuzz-build:
	scripts/install-deps clang libclang-rt-14-dev
	cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs each target for FUZZ_TIME seconds; new inputs it finds stay in the build directory's corpus.
fuzz: fuzz-build
	@for t in $(FUZZ_BUILD)/*_fuzz; do name=$$(basename $$t); echo "== $$name"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  $$t -max_total_time=$(FUZZ_TIME) -timeout=10 -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
