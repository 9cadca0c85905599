# make demo   builds setup.exe and runs it under Wine
# make test   runs every test, native and under Wine
# make bench  runs the benchmarks
# make fuzz   runs the fuzzers (FUZZ_SECONDS=60 by default)
SHELL := /bin/bash
NATIVE := build/native
WIN := build/win32
JOBS ?= 2
FUZZ_SECONDS ?= 60

.PHONY: all deps native win32 test demo bench fuzz clean

all: win32

deps:
	@tools/setup-deps.sh

native: deps
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(NATIVE) -j$(JOBS)

win32: native
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DHOST_BUILDTOOL=$(abspath $(NATIVE))/tools/buildtool/buildtool >/dev/null
	@cmake --build $(WIN) -j$(JOBS)

test: native win32
	@tools/run-tests.sh $(NATIVE) $(WIN)

demo: win32
	@tools/demo.sh $(NATIVE) $(WIN)

bench: native win32
	@tools/bench.sh $(NATIVE) $(WIN)

fuzz: deps
	@tools/fuzz.sh $(NATIVE) $(FUZZ_SECONDS)

clean:
	rm -rf build
