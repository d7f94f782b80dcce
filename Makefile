# Set-up and everyday commands. `make demo` and `make test` install what is missing, configure,
# build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo test bench bench-count clean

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

clean:
	rm -rf $(BUILD)
