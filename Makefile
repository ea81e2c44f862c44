# The two commands a newcomer needs:
#   make run   installs what is missing, builds, and starts Quorvin
#   make test  installs what is missing, builds, and runs every test level
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# WebDriver may drive only a program built with QUORVIN_TEST_AUTOMATION: `make test`
# builds with it (the desktop journeys need it), `make run` without.
TEST_AUTOMATION ?= OFF
test: TEST_AUTOMATION = ON
# Where the system's Node is too old for the page's lock file, install-deps puts
# a pinned one here; every npm and npx call (and the build's own node) uses it.
export PATH := $(CURDIR)/.toolchain/node/bin:$(PATH)

.PHONY: run test deps ui native unit-tests ui-tests e2e-tests desktop-tests wayland-tests bench clean

run: deps ui native
	./scripts/run-desktop $(BUILD)/quorvin

test: deps ui native
	$(MAKE) unit-tests ui-tests e2e-tests desktop-tests wayland-tests

deps:
	./scripts/install-deps.sh

ui:
	cd ui && npx tsc -p . && npx vite build

native:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUORVIN_TEST_AUTOMATION=$(TEST_AUTOMATION)
	cmake --build $(BUILD) -j$(JOBS)

# GoogleTest suites, and the desktop tests under a virtual display.
unit-tests:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

ui-tests:
	cd ui && npx vitest run

# Browser journeys against the test bridge.
e2e-tests:
	cd ui && QUORVIN_TESTBRIDGE=$(abspath $(BUILD))/tools/testbridge/quorvin-testbridge npx playwright test

# Journeys on the real program: Xvfb + openbox + xcompmgr, driven through WebKitWebDriver.
desktop-tests:
	cd ui && npx tsc -p e2e-desktop && QUORVIN_BINARY=$(abspath $(BUILD))/quorvin ../scripts/with-xvfb --compositor --background '#3a6ea5' -- \
		npx playwright test -c e2e-desktop/playwright.config.ts

# The same program as a Wayland client of a private headless sway (e2e-wayland/run starts it),
# and of a private headless GNOME Shell (e2e-gnome/run).
wayland-tests:
	cd ui && npx tsc -p e2e-wayland && QUORVIN_BINARY=$(abspath $(BUILD))/quorvin ./e2e-wayland/run
	cd ui && npx tsc -p e2e-gnome && QUORVIN_BINARY=$(abspath $(BUILD))/quorvin ./e2e-gnome/run

bench: deps ui native
	./bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD) ui/dist
