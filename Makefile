# Kestrova: `make run` builds and starts the desktop app, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# WERROR=1 turns compiler warnings into errors (CI sets it).
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DKESTROVA_WERROR=ON
endif
PREFIX ?= /usr/local

.PHONY: deps deps-test ui configure build run dev test test-all test-cpp test-ui test-e2e test-options clean \
	cli corpus test-corpus-short asan-build test-asan fuzz corpus-asan bench bench-cad bench-ocr bench-fidelity bench-excel bench-tables format format-check install \
	package

# `make run` installs what building and running need; `make test` adds the test-only tools.
deps:
	bash scripts/install-deps.sh

deps-test:
	bash scripts/install-deps.sh --with-tests

# The UI bundle is rebuilt only when something it is built from changed (vite rewrites
# ui/dist/index.html on every build, so that file is the stamp); an unchanged bundle also leaves
# the embedded resources and the app's link alone.
UI_INPUTS := $(shell find ui/src ui/public ui/scripts ui/tests/unit -type f 2>/dev/null) \
	$(wildcard ui/index.html ui/package.json ui/package-lock.json ui/tsconfig.json ui/vite.config.ts \
	ui/node_modules/.kestrova-lock) features/features.json features/generate.py CMakeLists.txt

ui: deps
	@$(MAKE) --no-print-directory ui/dist/index.html

ui/dist/index.html: $(UI_INPUTS)
	cd ui && npm run build

# Configures once; afterwards ninja re-runs CMake itself when a CMakeLists.txt changes. New
# CMAKE_FLAGS (WERROR=1 included) configure again.
configure: deps
	@if [ ! -f $(BUILD)/build.ninja ] || [ "$$(cat $(BUILD)/.make-cmake-flags 2>/dev/null)" != "$(strip $(CMAKE_FLAGS))" ]; then \
		cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) && echo "$(strip $(CMAKE_FLAGS))" > $(BUILD)/.make-cmake-flags; \
	fi

build: configure ui
	cmake --build $(BUILD) -j $(JOBS)

# Whether the window is configured (it needs GTK 3 and WebKitGTK 4.1).
HAS_WINDOW = grep -q '^build kestrova:' $(BUILD)/build.ninja

# Only the app and what it links: the tests are left for `make test`.
run: configure ui
	@$(HAS_WINDOW) || { echo "kestrova is not configured: GTK 3 and WebKitGTK 4.1 are needed (make deps)"; exit 1; }
	cmake --build $(BUILD) -j $(JOBS) --target kestrova
	$(BUILD)/kestrova

# The Debian package $(BUILD)/kestrova_VERSION_ARCH.deb: the app, the CLI, the desktop entry, the
# icon and the software-centre metadata, with the libraries, fonts and recognition data it needs
# declared. `make test` makes it again and uses it from a scratch root.
package: configure ui
	cmake --build $(BUILD) -j $(JOBS) --target kestrova-cli $$($(HAS_WINDOW) && echo kestrova)
	cd $(BUILD) && cpack -G DEB

# The desktop app, the CLI, the icon, the desktop entry and the metainfo under $(PREFIX)
# (DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The window against Vite's dev server on port 1420, which reloads the UI as it changes.
dev: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrova
	bash src/shell/run-dev.sh ./$(BUILD)/kestrova

test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cd ui && npm test
	$(MAKE) --no-print-directory test-corpus-short

# What CI runs: every test, then the sanitizer build with its fuzz smoke runs and the simulated
# build.
test-all: test
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-options

# The desktop end-to-end tests alone (the real window under Xvfb); `make test` runs them too.
test-e2e: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -R desktop_e2e

# Robustness and performance. The outside corpus is read from $(CORPUS); without it the corpus
# targets skip. The sanitizer build (clang, ASan + UBSan, with the libFuzzer targets) lives in
# $(ASAN_BUILD).
CORPUS ?= ../shared/corpus
CORPUS_LIMIT ?= 15
ASAN_BUILD ?= build-asan
SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 10

cli: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrova-cli

# Every feature over every corpus file, each run bounded in time and memory.
corpus: cli
	python3 scripts/corpus_run.py --cli $(BUILD)/kestrova-cli --corpus $(CORPUS) --jobs 2

# The same over an even spread of $(CORPUS_LIMIT) files per feature, for `make test`.
test-corpus-short: cli
	python3 scripts/corpus_run.py --cli $(BUILD)/kestrova-cli --corpus $(CORPUS) --jobs 2 \
		--limit $(CORPUS_LIMIT)

asan-build: deps-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DKESTROVA_SANITIZE=address,undefined -DKESTROVA_BUILD_SHELL=OFF -DKESTROVA_FUZZ=ON \
		-DKESTROVA_WITH_RASTER=OFF -DKESTROVA_WITH_OCR=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for $(FUZZ_SMOKE_SECONDS) s.
# Statistics of suppressed leaks would land on the CLI's stderr, which tests compare.
test-asan: asan-build
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	python3 fuzz/run_fuzzers.py $(ASAN_BUILD) $(FUZZ_SMOKE_SECONDS)

# Each fuzz target for $(SECONDS) s: make fuzz SECONDS=600
fuzz: asan-build
	python3 fuzz/run_fuzzers.py $(ASAN_BUILD) $(SECONDS)

# The whole corpus through the sanitizer build's kestrova-cli (no memory bound: ASan reserves a
# huge address space; longer time bound: it runs several times slower).
corpus-asan: asan-build
	python3 scripts/corpus_run.py --cli $(ASAN_BUILD)/kestrova-cli --corpus $(CORPUS) --jobs 2 \
		--memory 0 --timeout 180

# kestrova-cli against qpdf and pdftotext on generated inputs, then one run of 20 files against
# converting them one after another; writes bench/RESULTS.md.
# Then pdf2cad's drawing export: geometry recall and time per page; writes bench/PDF2CAD.md.
bench: deps-test cli
	python3 bench/run_bench.py --cli $(BUILD)/kestrova-cli
	python3 bench/batch_bench.py --cli $(BUILD)/kestrova-cli
	/usr/bin/python3 bench/pdf2cad_bench.py --cli $(BUILD)/kestrova-cli

# cad2pdf's faithful layout over the corpus and against ezdxf's rendering; prints a section
# for bench/RESULTS.md.
bench-cad: cli
	/usr/bin/python3 bench/cad_fidelity.py --cli $(BUILD)/kestrova-cli

# pdf2word's faithful layout rendered back through LibreOffice (word recall, positions, pixels)
# next to LibreOffice's own PDF import, then its time and memory against layout=basic; writes
# the fidelity section of bench/RESULTS.md.
bench-fidelity: cli
	python3 bench/fidelity_bench.py --cli $(BUILD)/kestrova-cli

# pdf2ocr next to ocrmypdf (Debian's ocrmypdf, needed for this bench only) on generated scans,
# then on the corpus's scans and skewed generated ones; writes the text recognition and
# scans sections of bench/RESULTS.md.
bench-ocr: cli
	python3 bench/run_ocr_bench.py --cli $(BUILD)/kestrova-cli
	/usr/bin/python3 bench/ocr_scans_bench.py --cli $(BUILD)/kestrova-cli

# Faithful pdf2excel on generated documents with known tables (cells in place with the right
# value and type, ruled and borderless) and its speed against basic; writes the excel-fidelity
# section of bench/RESULTS.md. Needs LibreOffice and python3-openpyxl.
bench-excel: cli
	/usr/bin/python3 bench/pdf2excel_fidelity.py --cli $(BUILD)/kestrova-cli

bench-tables: cli
	/usr/bin/python3 bench/table_structure_bench.py --cli $(BUILD)/kestrova-cli --corpus $(CORPUS)

# The simulated build: with raster and recognition off, pdf2scan and pdf2ocr set the PDF's text
# again in Courier and Helvetica, and the faithful exporters leave scanned pages as pictures. Only
# the re-typesetting converters and the reading of scanned pages change in it, so only their tests
# (all in tests/retypeset) are built and run.
OPTIONS_BUILD ?= build-options
test-options: deps-test
	cmake -S . -B $(OPTIONS_BUILD) -G Ninja -DKESTROVA_WITH_RASTER=OFF -DKESTROVA_WITH_OCR=OFF \
	  -DKESTROVA_BUILD_SHELL=OFF $(CMAKE_FLAGS)
	cmake --build $(OPTIONS_BUILD) -j $(JOBS) --target kestrova-cli kestrova_retypeset_tests
	$(OPTIONS_BUILD)/tests/kestrova_retypeset_tests

# clang-format (the repository's .clang-format) for C++, Prettier (ui/.prettierrc) for the UI.
# Generated and vendored files are left alone.
FORMAT_CPP = git ls-files -z '*.cpp' '*.hpp' '*.h' | grep -zv '^cmake/clang-qpdf-compat/'
format:
	$(FORMAT_CPP) | xargs -0 clang-format -i
	cd ui && npx prettier --write .

format-check:
	$(FORMAT_CPP) | xargs -0 clang-format --dry-run -Werror
	cd ui && npx prettier --check .

clean:
	rm -rf $(BUILD) ui/dist
