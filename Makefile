# Set-up and everyday commands. Each target installs the Debian packages it needs if any is
# missing (scripts/install-deps.sh), configures and builds what it runs:
#   make demo   the packages for rendering only; builds the wd1024 program alone and renders
#               the examples and the font sheets (examples/fonts)
#   make view   adds the viewer's window (SDL2, SDL2_ttf) and builds wd1024-view too
#   make test   every package; builds everything and runs every test, then again under the
#               sanitizers
#   make install PREFIX=DIR   installs the program, WD1024.EXE, the examples, man page, completion
#   make dist   the DOS user's package, $(BUILD)/dist/wd1024-VERSION-dos.zip
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure-only configure build demo view image install dist test format format-all bench bench-count bench-image fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh all

# Configures whatever the installed packages allow: the tests, the benchmarks and the viewer are
# left out, with a note, when their packages are missing. PARTS switches parts on or off (make
# demo leaves out all three). A build folder made by hand keeps its generator (cmake -S . -B
# build makes Unix Makefiles); a new one gets $(GENERATOR), or $CMAKE_GENERATOR when set.
GENERATOR ?= $(or $(CMAKE_GENERATOR),Ninja)
ALL_PARTS = -DWD_BUILD_TESTS=ON -DWD_BUILD_BENCH=ON -DWD_BUILD_VIEWER=ON
PARTS ?=
configure-only:
	@out=$$(cmake -S . -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,-G "$(GENERATOR)") \
	  $(PARTS) $(CMAKE_FLAGS)) || { echo "$$out"; exit 1; }; echo "$$out" | grep 'left out' || true

configure: deps
	@$(MAKE) --no-print-directory configure-only PARTS="$(ALL_PARTS)"

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo:
	@bash scripts/install-deps.sh render
	@out=$$($(MAKE) --no-print-directory configure-only \
	  PARTS="-DWD_BUILD_TESTS=OFF -DWD_BUILD_BENCH=OFF -DWD_BUILD_VIEWER=OFF" 2>&1) || \
	  { echo "$$out"; exit 1; }
	@out=$$(cmake --build $(BUILD) -j $(JOBS) --target wd1024 2>&1) || { echo "$$out"; exit 1; }
	@$(BUILD)/tools/wd1024 render -q examples/demo.calls -o $(BUILD)/demo.png
	@echo "wrote $(BUILD)/demo.png"
	@$(BUILD)/tools/wd1024 render -q examples/region.calls -o $(BUILD)/region.png
	@echo "wrote $(BUILD)/region.png"
	@mkdir -p $(BUILD)/fonts
	@for f in examples/fonts/*.calls; do \
	  $(BUILD)/tools/wd1024 render -q $$f -o $(BUILD)/fonts/$$(basename $$f .calls).png || exit 1; \
	done
	@echo "wrote the font sheets, $(BUILD)/fonts/*.png"

view:
	@bash scripts/install-deps.sh render view
	@$(MAKE) --no-print-directory configure-only PARTS=-DWD_BUILD_VIEWER=ON
	@cmake --build $(BUILD) -j $(JOBS) --target wd1024 wd1024-view
	@echo "built $(BUILD)/tools/wd1024 and its window, $(BUILD)/tools/wd1024-view:"
	@echo "  $(BUILD)/tools/wd1024 view examples/demo.calls"

# The driver as a 16-bit DOS executable (part of `make build` whenever clang and lld are found).
image: configure
	@cmake --build $(BUILD) -j $(JOBS) --target image
	@echo "wrote $(BUILD)/image/WD1024.EXE"

# Installs wd1024 (and wd1024-view when it is built), WD1024.EXE, the examples, the manual page
# and the bash completion under PREFIX, as `cmake --install $(BUILD) --prefix $(PREFIX)` does.
PREFIX ?= /usr/local
install:
	@bash scripts/install-deps.sh render image
	@$(MAKE) --no-print-directory configure-only
	@cmake --build $(BUILD) -j $(JOBS) --target install_parts
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The DOS user's package, $(BUILD)/dist/wd1024-VERSION-dos.zip: WD1024.EXE, README.TXT,
# DOSBOX.CFG and CHECKSUM.TXT (cmake/dist.cmake).
dist:
	@bash scripts/install-deps.sh render image
	@$(MAKE) --no-print-directory configure-only
	@cmake --build $(BUILD) -j $(JOBS) --target dist

# Formatting with .clang-format (clang-format 14). `make test` checks the files of
# scripts/formatted_files.txt; `make format` formats those and the C++ files changed against
# main and lists them; `make format-all` formats the whole tree and lists every file.
format:
	@bash scripts/format.sh fix

format-all:
	@bash scripts/format.sh all

# `make test` runs the suite twice: in $(BUILD), then built again in $(SAN_BUILD) under
# AddressSanitizer and UndefinedBehaviorSanitizer (without the benchmarks). SANITIZE=OFF skips
# the second run.
SANITIZE ?= ON
SAN_BUILD ?= build-san
test: build
	@ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)
ifneq ($(SANITIZE),OFF)
	@cmake -S . -B $(SAN_BUILD) $(if $(wildcard $(SAN_BUILD)/CMakeCache.txt),,-G "$(GENERATOR)") \
	  -DWD_SANITIZE=ON $(ALL_PARTS) -DWD_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@ctest --test-dir $(SAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS)
endif

# The benchmarks, each case against its peer and its plain loop in one run (BENCH_ARGS passes
# Google Benchmark flags, e.g. BENCH_ARGS=--benchmark_filter=C1; BENCH_CPUS pins the run, e.g.
# BENCH_CPUS=4-7). Timings are noisy on a shared machine; bench-count gives the deterministic
# figure: instructions per emulated window access under callgrind. See bench/README.md.
BENCH_CPUS ?=
BENCH_PIN = $(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS))
bench: build
	@$(BENCH_PIN) $(BUILD)/bench/wd_bench $(BENCH_ARGS)

bench-count: build
	@$(BENCH_PIN) bash bench/count.sh $(BUILD)

# The 16-bit image's figures on the x86 processor: its sizes and stack peak, guest instructions
# per call and per window access, and its time against the native driver's, case by case.
bench-image: build
	@$(BUILD)/bench/wd_bench_image $(BENCH_ARGS)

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
	rm -rf $(BUILD) $(SAN_BUILD)
