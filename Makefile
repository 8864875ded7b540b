# Thin wrapper around CMake: `make`, `make run`, `make test`, `make bench`.
BUILD ?= build
ASAN_BUILD ?= build-asan
# The other allocator setting: the shell's own process allocator (YOSK_MALLOC), off by default.
MALLOC_BUILD ?= build-malloc
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DYOSK_WERROR=ON
# The seed of the unit tests' shuffled run in one process; `make test SEED=N` repeats a run.
ifeq ($(origin SEED),undefined)
SEED := $(shell awk 'BEGIN { srand(); print int(rand() * 99998) + 1 }')
endif

.PHONY: all deps build run test unit-asan unit-malloc bench clean

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/yosk

# Builds the unit tests in the build directory $(1) and runs them, also shuffled in one process.
define unit_tests_in
	@cmake --build $(1) -j $(JOBS) --target unit_tests
	@echo "unit tests in $(1) shuffled in one process with seed $(SEED)"
	@cd $(1) && GTEST_RANDOM_SEED=$(SEED) ctest -L unit -j $(JOBS) --output-on-failure --no-tests=error
endef

$(ASAN_BUILD)/build.ninja: | deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DYOSK_SANITIZE=ON >/dev/null

# The unit tests run a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
unit-asan: deps $(ASAN_BUILD)/build.ninja
	$(call unit_tests_in,$(ASAN_BUILD))

$(MALLOC_BUILD)/build.ninja: | deps
	@cmake -S . -B $(MALLOC_BUILD) -G Ninja $(CMAKE_FLAGS) -DYOSK_MALLOC=ON >/dev/null

# The unit tests a third time with the shell's own allocator serving the process.
unit-malloc: deps $(MALLOC_BUILD)/build.ninja
	$(call unit_tests_in,$(MALLOC_BUILD))

test: build unit-asan unit-malloc
	@echo "unit tests shuffled in one process with seed $(SEED)"
	@cd $(BUILD) && GTEST_RANDOM_SEED=$(SEED) ctest -j $(JOBS) --output-on-failure --no-tests=error

# The workloads run with both allocator settings.
bench: build $(MALLOC_BUILD)/build.ninja
	@cmake --build $(MALLOC_BUILD) -j $(JOBS) --target yosk
	@sh bench/run.sh $(BUILD)/yosk $(MALLOC_BUILD)/yosk

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(MALLOC_BUILD)
