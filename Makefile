# Kestrova: `make run` builds and starts the desktop app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps ui configure build run dev test test-cpp test-ui test-e2e clean

deps:
	bash scripts/install-deps.sh

ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run build; fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure ui
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@test -x ./$(BUILD)/kestrova || { echo "build/kestrova was not built: GTK 3 and WebKitGTK 4.1 are needed (make deps)"; exit 1; }
	./$(BUILD)/kestrova

# The window against Vite's dev server on port 1420, which reloads the UI as it changes.
dev: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrova
	bash src/shell/run-dev.sh ./$(BUILD)/kestrova

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cd ui && npm test

# The desktop end-to-end tests alone (the real window under Xvfb); `make test` runs them too.
test-e2e: build
	ctest --test-dir $(BUILD) --output-on-failure -R desktop_e2e

clean:
	rm -rf $(BUILD) ui/dist
