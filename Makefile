# make test  - installs what is missing, builds and runs every test under Wine
# make dist  - dist/Vantrel/ and dist/Vantrel-1.02-x64.zip
# make run   - starts Vantrel.exe under Wine (a virtual display when none)
# make bench - the benchmarks (not part of make test)
BUILD ?= build

.PHONY: all packages build test unit e2e dist run bench clean

all: build

packages:
	tools/install-packages.sh

build: packages
	tools/build.sh $(BUILD)

dist: build
	tools/dist.sh $(BUILD)

unit: build
	tools/run-unit-tests.sh $(BUILD)

e2e: dist
	tools/run-e2e-tests.sh $(BUILD)

test: dist
	tools/run-unit-tests.sh $(BUILD)
	tools/run-e2e-tests.sh $(BUILD)

run: dist
	tools/run.sh $(BUILD)

bench: dist
	tools/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist
