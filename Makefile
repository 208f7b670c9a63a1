# Set-up, build and run on a fresh Debian machine:
#   make run    installs what is missing, builds, starts pidlab-k8055
#   make test   installs what is missing, builds with sanitizers, runs every test
#   make bench  builds optimised and runs the benchmarks

DEPS := cmake g++ make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
        libbenchmark-dev xvfb xauth fonts-liberation libusb-1.0-0-dev
JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
AS_ROOT := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps run test bench release test-build clean install-udev

all: release

deps:
	@scripts/install-deps.sh $(DEPS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DPIDLAB_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	$(RELEASE_DIR)/app/pidlab-k8055

test-build: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DPIDLAB_SANITIZE=ON -DPIDLAB_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# Lets the logged-in user open the boards without root (see README, Boards).
install-udev:
	$(AS_ROOT) install -D -m 644 data/udev/60-pidlab-boards.rules /etc/udev/rules.d/60-pidlab-boards.rules
	if command -v udevadm >/dev/null; then $(AS_ROOT) udevadm control --reload-rules && $(AS_ROOT) udevadm trigger; fi

clean:
	rm -rf build
