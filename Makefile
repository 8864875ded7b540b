# Thin wrapper around CMake: `make`, `make run`, `make test`, `make bench`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DYOSK_WERROR=ON
# The seed of the unit tests' shuffled run in one process; `make test SEED=N` repeats a run.
ifeq ($(origin SEED),undefined)
SEED := $(shell awk 'BEGIN { srand(); print int(rand() * 99998) + 1 }')
endif

.PHONY: all deps build run test unit-asan bench clean

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/yosk

$(ASAN_BUILD)/build.ninja: | deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DYOSK_SANITIZE=ON >/dev/null

# The unit tests run a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
unit-asan: deps $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests
	@echo "unit tests shuffled in one process with seed $(SEED)"
	@cd $(ASAN_BUILD) && GTEST_RANDOM_SEED=$(SEED) ctest -L unit -j $(JOBS) --output-on-failure --no-tests=error

test: build unit-asan
	@echo "unit tests shuffled in one process with seed $(SEED)"
	@cd $(BUILD) && GTEST_RANDOM_SEED=$(SEED) ctest -j $(JOBS) --output-on-failure --no-tests=error

bench: build
	@sh bench/run.sh $(BUILD)/yosk

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
