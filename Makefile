# The two commands of the README:
#   make run    installs what is missing, builds, and starts kelvoran
#   make test   installs what is missing, builds, and runs every test
# CI=true (as CI sets it) turns warnings into errors.

BUILD    ?= build
JOBS     ?= $(shell nproc)
RUNDIR   ?= $(CURDIR)
CMAKE_ARGS ?=

ifeq ($(CI),true)
CMAKE_ARGS += -DKELVORAN_WERROR=ON
endif

.PHONY: all setup configure build run test clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(RUNDIR) && $(CURDIR)/$(BUILD)/app/kelvoran

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD)
