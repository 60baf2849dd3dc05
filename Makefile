# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing (Debian packages), then build into build/.
# YRT_SKIP_DEPS=1 skips installing packages, for those who manage them.

BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_TSAN  ?= build-tsan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-core-asan test-mount-tsan bench fuzz package clean

all: build

# The groups of packages the goal needs (scripts/install-deps.sh): building
# and running by default; the tests, benchmarks and fuzzing add their own.
DEPS_GROUPS = run
test test-core-asan test-mount-tsan package: DEPS_GROUPS = run test
bench: DEPS_GROUPS = run bench
fuzz: DEPS_GROUPS = run fuzz

deps:
ifeq ($(filter-out 0,$(YRT_SKIP_DEPS)),)
	bash scripts/install-deps.sh $(DEPS_GROUPS)
else
	@echo "YRT_SKIP_DEPS=$(YRT_SKIP_DEPS): not installing packages"
endif

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/yrtbrowser

# Every test: the release build (core, GUI offscreen, the real window under
# Xvfb, yrtcat, manual pages, completion, formatting, clang-tidy, the
# folders' floors, the Debian package), then the Qt-free tests again under
# ASan and UBSan, and the mount's tests with yrtmount and its readers under
# ThreadSanitizer.
test: override CMAKE_FLAGS += -DBUILD_TESTING=ON
test: build test-core-asan test-mount-tsan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-core-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DYRT_SANITIZE=ON \
	      -DYRT_BUILD_GUI=OFF -DYRT_BUILD_BENCH=OFF -DBUILD_TESTING=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# yrtmount's threads, and the sixteen readers of its tests, under TSan: only
# what those tests run is built.
test-mount-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYRT_SANITIZE_THREAD=ON \
	      -DYRT_BUILD_GUI=OFF -DYRT_BUILD_BENCH=OFF -DBUILD_TESTING=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target mount_tests yrtmount yrtcat
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(BUILD_TSAN) --output-on-failure -R '^mount_tests$$'

bench: override CMAKE_FLAGS += -DYRT_BUILD_BENCH=ON
bench: build
	./$(BUILD)/bench/run_benchmarks.sh $(BUILD)

# A Debian package of the programs, in build/ (yrt-browser_VERSION_ARCH.deb).
package: build
	cmake --build $(BUILD) --target package

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DYRT_BUILD_FUZZ=ON -DYRT_BUILD_GUI=OFF -DYRT_BUILD_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) build-fuzz
