# Top-level commands. `make test` and `make demo` do all set-up on a fresh
# Debian machine (as root they install what is missing).
HOST_BUILD := build/host
JOBS ?= $(shell nproc)

.PHONY: all deps host dos release test fuzz demo demo-sim clean

all: host

deps:
	@bash tools/install_deps.sh

host: deps
	cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

include platform/dos/dos.mk
include tests/testsh/testsh.mk

# The real DOS program and the helpers of its DOSBox tests.
dos: $(DOS_PROGRAMS)

# In build/release: ERRSTASH.ZIP for FreeDOS, ERRSTASH.SVP for SvarDOS, and
# the sources beside them as errstash-VERSION.zip.
release: deps dos
	DOS_BUILD=$(DOS_BUILD) bash tools/make_release.sh

FUZZ_SECONDS ?= 60

test: host dos
	cd $(HOST_BUILD) && ctest --output-on-failure -j $(JOBS)
	DOS_BUILD=$(DOS_BUILD) bash tests/release/check_release.sh
	python3 tests/dosbox/manual_examples_test.py $(DOS_BUILD)
	python3 tests/dosbox/testsh_tests.py $(DOS_BUILD)
	$(MAKE) --no-print-directory -C fuzz -j $(JOBS) run FUZZ_SECONDS=3
	python3 tests/dosbox/run_tests.py $(DOS_BUILD)
	python3 tests/dosbox/check_build_test.py
	python3 tests/dosbox/check_build.py $(DOS_BUILD)

# Each libFuzzer target for FUZZ_SECONDS from its seeds; fails on any finding.
fuzz: deps
	$(MAKE) --no-print-directory -C fuzz -j $(JOBS) run FUZZ_SECONDS=$(FUZZ_SECONDS)

# The main job: ERRSTASH.COM at work in DOSBox, under the test interpreter.
demo: deps dos
	DOS_BUILD=$(DOS_BUILD) bash tools/demo_dosbox.sh

# The same tour on the simulated DOS of the host build.
demo-sim: host
	bash tools/demo.sh

clean:
	rm -rf build
