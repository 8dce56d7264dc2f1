# The two ways in: `make run` starts the launcher, `make test` runs every test.
# Both install what is missing first (scripts/install-deps) and build with CMake and Ninja.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test in timed phases (install, front end, C++ build, tests, fuzz replay): scripts/test-all.
test:
	BUILD=$(BUILD) JOBS=$(JOBS) ./scripts/test-all

run: build
	$(BUILD)/src/app/ruvo

clean:
	rm -rf $(BUILD)
