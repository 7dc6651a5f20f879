# The two everyday commands. Both install what the machine lacks and build first.
PRESET ?= default
ARGS ?= --log i,w,e
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench asan tsan

setup:
	bash scripts/setup

build: setup
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	build/$(PRESET)/apps/velmora/velmora run $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan
