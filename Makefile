# Set-up and everyday commands. `make demo` and `make test` install what is missing, configure,
# build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo test bench clean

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

bench: build
	@./$(BUILD)/bench/wd_bench

clean:
	rm -rf $(BUILD)
