# The project's commands. Each installs the Debian packages it needs first.
JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
BENCH_DIR := build/bench

.PHONY: all deps demo test install uninstall deb bench bench-build soak fuzz tsan clean

all: demo

deps:
	@bash scripts/install-deps.sh

# Optimised build, sample client folder and the demo run; output in out/demo/.
demo: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	mkdir -p out/demo
	$(RELEASE_DIR)/bin/engine-demo --client out/demo/client

# Test configuration (AddressSanitizer + UndefinedBehaviorSanitizer) and every
# test; then the optimised build installed into a staging folder, with the
# example host built against it both ways and run (scripts/check-install.sh).
test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	bash scripts/check-install.sh stage $(RELEASE_DIR)

# The optimised build installed below PREFIX (DESTDIR is honoured);
# `make uninstall` removes what the last install put down (give it the same
# DESTDIR).
PREFIX ?= /usr/local
install: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	cmake --install $(RELEASE_DIR)

uninstall:
	cmake --build $(RELEASE_DIR) --target uninstall

# Debian packages libengine1, libengine-dev and engine-tools in build/deb/,
# with their dependencies computed, then lintian's view of them.
DEB_DIR := build/deb
deb: deps
	@bash scripts/install-deps.sh deb
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	rm -rf $(DEB_DIR)
	cpack --config $(RELEASE_DIR)/EngineDebConfig.cmake -B $(abspath $(DEB_DIR))
	-lintian --info $(DEB_DIR)/*.deb

# Optimised benchmarks, each figure printed with its baseline.
bench: bench-build
	bash scripts/run-benchmarks.sh $(BENCH_DIR)

# The benchmarks built but not run: CI builds them so that none can rot.
bench-build: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)

# The soak run, not part of the tests: the optimised engine and engine-soak
# alone are built (in the benchmarks' folder), then the host runs the engine
# at full speed for SOAK_SECONDS and fails when memory, descriptors, threads
# or caches grow after the first minute, or a frame stalls. Figures and a
# plot in out/soak/.
SOAK_SECONDS ?= 600
soak: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target engine-soak
	SOAK_SECONDS=$(SOAK_SECONDS) $(BENCH_DIR)/bin/engine-soak --client out/soak/client --out out/soak

# libFuzzer targets (clang, ASan, UBSan): every target built, its seeds
# written by the project's tools, then each run for FUZZ_SECONDS on its
# corpus; per target executions per second, coverage and findings.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DENGINE_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz-all qar textool
	bash scripts/fuzz-seeds.sh $(FUZZ_DIR) $(FUZZ_DIR)/seeds
	bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# ThreadSanitizer over the suites that run the engine's threads (the tests
# labelled "threaded"), in a build of its own: only those suites and the
# libraries they link are built. Address-space randomisation is turned off
# for the run (setarch -R), as this compiler's ThreadSanitizer refuses the
# mappings of kernels that randomise with more bits. The synthesiser is left
# out (no sound font): its OpenMP pool is not instrumented and its hand-overs
# read as races, so MIDI takes the engine's silent path.
TSAN_DIR := build/tsan
TSAN_RUN := $(shell setarch -R true 2>/dev/null && echo setarch -R)
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DENGINE_TSAN=ON -DENGINE_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target threaded_tests
	cd $(TSAN_DIR) && ENGINE_SOUNDFONT=none \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  $(TSAN_RUN) ctest -L threaded --output-on-failure -j $(JOBS)

clean:
	rm -rf build out
