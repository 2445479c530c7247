# The everyday commands over CMake:
#   make run    builds the program alone and starts it here, in the project's root
#   make test   builds everything and runs every test
#   make check  sanitizers, random sessions, fuzzing, static analysis, install
#   make bench  the benchmarks, with the number helper's ratio to the stream,
#               a full session's cost beside its floor's, and a save's, an
#               undo's, a redo's and --history's beside 1 k and 1 M rows
#   make package  the Debian package, gradebook_VERSION_ARCH.deb in build/
BUILD_DIR := build
MAKEFLAGS += --no-print-directory

.PHONY: run test check bench package deps build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) --log-level=WARNING
	@cmake --build $(BUILD_DIR) --parallel

run: deps
	@cmake -S . -B $(BUILD_DIR) --log-level=WARNING
	@cmake --build $(BUILD_DIR) --parallel --target gradebook
	@./$(BUILD_DIR)/gradebook

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel 4

check:
	@bash scripts/install-deps.sh check
	bash scripts/check.sh

bench: build
	@bash scripts/install-deps.sh bench
	./$(BUILD_DIR)/bench/gradebook_bench
	python3 bench/session.py $(BUILD_DIR)/gradebook $(BUILD_DIR)/bench/session_floor
	python3 bench/history.py $(BUILD_DIR)/gradebook

package: build
	cd $(BUILD_DIR) && cpack -G DEB
