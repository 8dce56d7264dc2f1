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

# The ten slowest tests are printed after every run, so a test that grows slow is seen.
test: build
	cd $(BUILD) && { status=0; ctest --output-on-failure --timeout 900 -j $(JOBS) \
	    --output-junit ctest-results.xml || status=$$?; \
	  $(CURDIR)/scripts/slowest-tests ctest-results.xml; exit $$status; }

run: build
	$(BUILD)/src/app/ruvo

clean:
	rm -rf $(BUILD)
