# Set-up and everyday commands. `make demo` and `make test` install what is missing, configure,
# build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo image test bench bench-count fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@./$(BUILD)/tools/wd1024 render examples/demo.calls -o $(BUILD)/demo.png
	@echo "wrote $(BUILD)/demo.png"
	@./$(BUILD)/tools/wd1024 render examples/region.calls -o $(BUILD)/region.png
	@echo "wrote $(BUILD)/region.png"

# The driver as a 16-bit DOS executable (part of `make build` whenever clang and lld are found).
image: configure
	@cmake --build $(BUILD) -j $(JOBS) --target image
	@echo "wrote $(BUILD)/image/WD1024.EXE"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmarks, each case against its peer in one run (BENCH_ARGS passes Google Benchmark
# flags, e.g. BENCH_ARGS=--benchmark_filter=C1). Timings are noisy on a shared machine;
# bench-count gives the deterministic figure: instructions per emulated window access under
# callgrind.
bench: build
	@./$(BUILD)/bench/wd_bench $(BENCH_ARGS)

bench-count: build
	@bash bench/count.sh $(BUILD)

# Long fuzzing runs with libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# $(FUZZ_BUILD): FUZZ_TIME seconds per target on FUZZ_WORKERS cores. Not part of `make test`,
# which runs each fuzz target briefly with a fixed seed. FUZZ_SANITIZE=OFF builds without the
# sanitizers, about two and a half times faster, into build-fuzz-fast; replay its corpus with
# the sanitized build afterwards (see tests/fuzz/README.md).
FUZZ_SANITIZE ?= ON
FUZZ_BUILD ?= $(if $(filter OFF,$(FUZZ_SANITIZE)),build-fuzz-fast,build-fuzz)
FUZZ_TIME ?= 600
FUZZ_WORKERS ?= 4
FUZZ_TARGETS ?=

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DWD_FUZZ=ON \
	  -DWD_SANITIZE=$(FUZZ_SANITIZE) -DWD_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(FUZZ_WORKERS) --target fuzz_targets
	@bash tests/fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_WORKERS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
