# Set-up, build and run on a fresh Debian machine:
#   make run    installs what is missing, builds the programs, starts pidlab-k8055
#   make test   installs what is missing, builds with sanitizers, runs every test
#               (the threads' tests once more under ThreadSanitizer)
#   make bench  builds optimised and runs the benchmarks
#   make deb    builds the Debian package build/deb/pidlab_<version>_amd64.deb and runs lintian on it
#   make deb-check  installs that package on a fresh minimal Debian 12 in a chroot (root, network)
#   make install  installs the release build under PREFIX (/usr/local)
#   make screenshots  retakes the user guide's pictures of the window (docs/images)
#   make fuzz   installs clang if missing, runs every fuzz target for FUZZ_SECONDS (600) each

# The checked builds below use bash's pipefail.
SHELL := /bin/bash

DEPS := cmake g++ make pkg-config qt6-base-dev qt6-svg-dev libgl-dev libgtest-dev libgmock-dev \
        libbenchmark-dev xvfb xauth fonts-liberation libusb-1.0-0-dev \
        desktop-file-utils appstream man-db cmark-gfm
JOBS ?= $(shell nproc)
TEST_DIR := build/test
# The plain layers (engine, board, loop, files, tuning) under ThreadSanitizer.
TSAN_DIR := build/tsan
RELEASE_DIR := build/release
# Only make fuzz needs these; the ordinary build never uses clang.
FUZZ_DEPS := clang libclang-rt-dev
FUZZ_SECONDS ?= 600
# Only make deb and make screenshots need these.
DEB_DEPS := dpkg-dev file lintian
DEB_DIR := build/deb
# Only make deb-check needs this.
DEB_CHECK_DEPS := debootstrap
SCREENSHOT_DEPS := xvfb xauth xdotool imagemagick optipng fonts-liberation
PREFIX ?= /usr/local
AS_ROOT := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps run programs release-config test tsan-build bench fuzz release test-build clean install-udev deb deb-check install screenshots

all: release

deps:
	@scripts/install-deps.sh $(DEPS)

# A build whose log holds a compiler warning fails: the log is kept as
# build.log in the build folder.
BUILD_CHECKED = set -o pipefail; cmake --build $(1) -j $(JOBS) $(2) 2>&1 | tee $(1)/build.log; \
	if grep -q 'warning:' $(1)/build.log; then echo "The build warns (see $(1)/build.log)"; exit 1; fi

release-config: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DPIDLAB_BUILD_TESTS=OFF

release: release-config
	@$(call BUILD_CHECKED,$(RELEASE_DIR))

# The programs, their guide and manual pages; no benchmarks.
programs: release-config
	@$(call BUILD_CHECKED,$(RELEASE_DIR),--target pidlab-k8055 pidlab-vm167 pidlab-sim pidlab_guide pidlab_man)

run: programs
	$(RELEASE_DIR)/app/pidlab-k8055

test-build: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DPIDLAB_SANITIZE=ON -DPIDLAB_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-build tsan-build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS)

# The threads' tests under ThreadSanitizer: no window, no benchmarks.
tsan-build: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIDLAB_TSAN=ON -DPIDLAB_BUILD_UI=OFF -DPIDLAB_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)

fuzz: deps
	@scripts/install-deps.sh $(FUZZ_DEPS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz.sh

bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# Lets the logged-in user open the boards without root (see README, Boards).
install-udev:
	$(AS_ROOT) install -D -m 644 data/udev/60-pidlab-boards.rules /etc/udev/rules.d/60-pidlab-boards.rules
	if command -v udevadm >/dev/null; then $(AS_ROOT) udevadm control --reload-rules && $(AS_ROOT) udevadm trigger; fi

# The package is built from its own Release tree without tests, with Debian's
# hardening flags; its dependencies come from dpkg-shlibdeps.
deb: deps
	@scripts/install-deps.sh $(DEB_DEPS)
	cmake -S . -B $(DEB_DIR) -DCMAKE_BUILD_TYPE=Release -DPIDLAB_BUILD_TESTS=OFF -DPIDLAB_BUILD_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
	@$(call BUILD_CHECKED,$(DEB_DIR))
	rm -f $(DEB_DIR)/pidlab_*.deb
	cd $(DEB_DIR) && cpack -G DEB
	lintian --fail-on error $(DEB_DIR)/pidlab_*.deb
	bash tests/packaging/check_deb.sh $(DEB_DIR)/pidlab_*.deb
	@echo "Install it as root (or with sudo): apt install ./$$(ls $(DEB_DIR)/pidlab_*.deb)"

# A fresh minimal Debian 12 (debootstrap, kept in build/deb-check) in a
# chroot: the package with and without Recommends, then purged; then the
# README's first lines as root there, without sudo, on a clone of this tree's
# commits (it downloads the build's dependencies into the chroot).
deb-check: deb
	@scripts/install-deps.sh $(DEB_CHECK_DEPS)
	$(AS_ROOT) bash tests/packaging/check_fresh_system.sh $(DEB_DIR)/pidlab_*.deb --source .

install: release
	$$([ -w "$(PREFIX)" ] || echo $(AS_ROOT)) cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

screenshots: programs
	@scripts/install-deps.sh $(SCREENSHOT_DEPS)
	scripts/screenshots.sh $(RELEASE_DIR)

clean:
	rm -rf build
