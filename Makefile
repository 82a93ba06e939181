# Gravebeat: top-level commands. See README.md.
#   make        optimised build into build/ (programs in build/bin/)
#   make deps   install the Debian packages the project needs (every other target but clean
#               runs it first; it only installs what is missing)
#   make test   deps, sanitizer build in build-test/, every test through CTest, the threaded
#               tests under ThreadSanitizer (build-tsan/), and the fuzz targets compiled with
#               clang in build-test-fuzz/ (compiled, not run)
#   make run    deps, build, assets, platform peer, then the game (without a display: one game
#               played by the automatic player, with a screenshot of every screen)
#   make soak   deps, build, assets, then the long whole-game checks on the optimised build:
#               1,000 games with the automatic player, 50 kills, the payout simulator, whole
#               real-time games in a window replayed from their records
#   make assets the game's archives and files in build/run (from assets/)
#   make bench  deps, optimised benchmarks
#   make fleet  deps, build, assets, then a local demonstration of the back office (gbfleet):
#               a server on SQLite and a few cabinets fed by short automatic runs; prints the
#               address and a login, and serves until stopped
#   make fleet-bench  the back office's load figures (SQLite and PostgreSQL), optimised build

JOBS      ?= $(shell nproc)
BUILD     ?= build
TESTBUILD ?= build-test
TSANBUILD ?= build-tsan
FUZZCHECK ?= build-test-fuzz
CMAKE_GEN := -G Ninja

.PHONY: all build deps test run soak bench configure clean format fuzz fuzz-compile fleet fleet-bench

all: build

include scripts/assets.mk

deps:
	@bash scripts/deps.sh

# Configuring needs the packages (CMake looks for them): deps always runs before.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGB_TESTS=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(TESTBUILD)/build.ninja: | deps
	cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGB_SANITIZE=ON -DGB_TESTS=ON

test: deps $(TESTBUILD)/build.ninja
	cmake --build $(TESTBUILD) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-compile
	bash scripts/run-tests.sh $(TESTBUILD)
	bash scripts/run-tsan.sh $(TSANBUILD)

# Only the fuzz targets (and the libraries they link), built with clang: code that clang alone
# refuses must fail make test, not only make fuzz.
fuzz-compile: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZCHECK) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGB_TESTS=OFF -DGB_FUZZ=ON
	cmake --build $(FUZZCHECK) -j $(JOBS) --target fuzz_targets

run: deps build
	bash scripts/run-game.sh $(BUILD)

soak: deps build
	GB_SOAK=1 bash tests/game/auto/autoplay_test.sh $(BUILD)
	bash tests/game/auto/real_replay_test.sh $(BUILD) --long

bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DGB_TESTS=OFF -DGB_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash scripts/run-benchmarks.sh $(BUILD)-bench

fleet: deps build
	$(MAKE) --no-print-directory assets BUILD=$(BUILD)
	bash tools/gbfleet/demo.sh $(BUILD)

fleet-bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DGB_TESTS=OFF -DGB_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS) --target gbfleet fleet_load
	bash tools/gbfleet/bench.sh $(BUILD)-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGB_TESTS=OFF -DGB_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(TSANBUILD) $(FUZZCHECK) $(BUILD)-bench $(BUILD)-fuzz
