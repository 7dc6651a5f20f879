# The two everyday commands. Both install what the machine lacks and build first.
PRESET ?= default
ARGS ?= --log i,w,e
JOBS ?= $(shell nproc)

.PHONY: setup build game run play test bench asan tsan fuzz

setup:
	bash scripts/setup

# Everything: the program, the examples, the test and benchmark programs.
build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

# Only what playing the example needs: the velmora program and the example's game folder.
game: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS) --target velmora example_game

run: game
	build/$(PRESET)/apps/velmora/velmora run $(ARGS)

# The example in a window, for a desktop with a display.
play: game
	build/$(PRESET)/apps/velmora/velmora run --window $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan

# Builds every libFuzzer target (clang) and runs each for a few seconds on its seed corpus.
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz --target fuzzers -j $(JOBS)
	ctest --test-dir build/fuzz -L fuzz -j $(JOBS) --output-on-failure
