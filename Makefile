# Front door: every entry point installs what is missing first.
# Build directories can be overridden, e.g. make asan ASAN_BUILD=build/me-asan.
JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
TSAN_BUILD ?= build/tsan
FUZZ_BUILD ?= build/fuzz
CMAKE_FLAGS ?=
CLANG := -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14

.PHONY: deps build test install asan tsan bench fuzz demo clean

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the library, headers, pkg-config file and CMake package under PREFIX.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=address $(CLANG) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The multi-threaded tests (named "...Concurrency...") and the end-to-end ones.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=thread $(CLANG) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -R "Concurrency|E2E|Road|GetEyeImage"

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x $$b ] || continue; $$b || exit 1; done

# Each fuzzer runs FUZZ_SECONDS, but all of them together at most
# FUZZ_TOTAL_SECONDS (each gets at least 5 s); a hanging input fails after
# FUZZ_INPUT_TIMEOUT seconds. Crash inputs land in $(FUZZ_BUILD)/artifacts/.
FUZZ_SECONDS ?= 60
FUZZ_TOTAL_SECONDS ?= 480
FUZZ_INPUT_TIMEOUT ?= 10
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON -DQX_TESTS=OFF -DQX_BENCH=OFF \
	  $(CLANG) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/artifacts; \
	fuzzers=$$(ls $(FUZZ_BUILD)/fuzz/fuzz_* 2>/dev/null | while read f; do [ -x "$$f" ] && echo "$$f"; done); \
	n=$$(echo "$$fuzzers" | grep -c . || true); \
	[ "$$n" -gt 0 ] || { echo "fuzz: no fuzzers"; exit 0; }; \
	per=$$(( $(FUZZ_TOTAL_SECONDS) / n )); [ $$per -gt $(FUZZ_SECONDS) ] && per=$(FUZZ_SECONDS); [ $$per -lt 5 ] && per=5; \
	for f in $$fuzzers; do \
	  name=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  seeds=fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  echo "fuzz: $$name for $${per}s"; \
	  timeout $$((per + 120)) $$f -max_total_time=$$per -timeout=$(FUZZ_INPUT_TIMEOUT) -print_final_stats=0 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$name- $(FUZZ_BUILD)/corpus/$$name $$seeds \
	    2>$(FUZZ_BUILD)/$$name.log || { tail -50 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	done

demo: build
	@scripts/demo.sh $(BUILD)

clean:
	rm -rf build
