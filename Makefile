# Thin wrapper around CMake: `make`, `make run`, `make test`, `make bench`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DYOSK_WERROR=ON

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
	@cd $(ASAN_BUILD) && ctest -L unit -j $(JOBS) --output-on-failure --no-tests=error

test: build unit-asan
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --no-tests=error

bench: build
	@sh bench/run.sh $(BUILD)/yosk

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
