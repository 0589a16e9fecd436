# Kestrova: `make run` builds and starts the desktop app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps ui configure build run dev test test-cpp test-ui clean

deps:
	bash scripts/install-deps.sh

ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run build; fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure ui
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kestrova-cli --help

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cd ui && npm test

clean:
	rm -rf $(BUILD) ui/dist
