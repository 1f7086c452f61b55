# Top-level commands. `make test` and `make demo` do all set-up on a fresh
# Debian machine (as root they install what is missing).
HOST_BUILD := build/host
JOBS ?= $(shell nproc)

.PHONY: all deps host dos test demo clean

all: host

deps:
	@bash tools/install_deps.sh

host: deps
	cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(HOST_BUILD) -j $(JOBS)

include platform/dos/dos.mk

# The real DOS program and the helpers of its DOSBox tests.
dos: $(DOS_PROGRAMS)

test: host
	cd $(HOST_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: host
	bash tools/demo.sh

clean:
	rm -rf build
