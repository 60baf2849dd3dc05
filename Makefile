# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing (Debian packages), then build into build/.

BUILD       ?= build
BUILD_ASAN  ?= build-asan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-core-asan bench fuzz clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/yrtbrowser

# Every test: the release build (core, GUI offscreen, the real window under
# Xvfb, yrtcat), then the core tests again under ASan and UBSan.
test: build test-core-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-core-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DYRT_SANITIZE=ON \
	      -DYRT_BUILD_GUI=OFF -DYRT_BUILD_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/bench/run_benchmarks.sh $(BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DYRT_BUILD_FUZZ=ON -DYRT_BUILD_GUI=OFF -DYRT_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-fuzz
