# Quillark: the commands a newcomer needs.
#   make test        install missing packages, build, run every test under ASan+UBSan
#   make tsan        the same under ThreadSanitizer
#   make fuzz        run every libFuzzer target for SECONDS seconds (default 60)
#   make bench       build optimised and run every bench_* executable
#   make bench-pass  time a test pass against fping (root; uses network namespaces)
#   make bench-startup  time start-up against one-at-a-time lookups (root; namespaces)
#   make demo        run the program on the bundled sample data (loopback server)
#   make install     build the product and install it (PREFIX=/usr/local, DESTDIR honoured)
#   make package     build the Debian package in build/product (CPack)
#   make package-check  build the package, install it into a throw-away root, check it (root)
#   make format      clang-format the tree
#   make help        this text

SHELL := /bin/bash
JOBS ?= $(shell nproc)
SECONDS ?= 60
BUILD ?= build
WERROR ?= ON
PREFIX ?= /usr/local

PACKAGES := g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libcurl4-openssl-dev libpcre2-dev libicu-dev qt6-charts-dev \
  libc-ares-dev \
  nlohmann-json3-dev libcpp-httplib-dev libgtest-dev libbenchmark-dev \
  clang libclang-rt-14-dev clang-format \
  fping iputils-ping traceroute iproute2 nftables \
  xvfb x11-utils xdotool openbox trayer fonts-wqy-microhei \
  desktop-file-utils appstream help2man dpkg-dev libcap2-bin librsvg2-bin file \
  python3-prometheus-client

CONFIGURE = cmake -S . -G Ninja -DQUILLARK_WERROR=$(WERROR)
# Every target names all the options it needs, so one target never undoes
# another's configuration of a shared build directory.
RELEASE_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DQUILLARK_SANITIZE= -DQUILLARK_FUZZ=OFF \
  -DQUILLARK_GUI=ON -DQUILLARK_BENCH=ON -DBUILD_TESTING=ON
# The product alone: no tests, benchmarks or helper programs, nor their libraries.
PRODUCT_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DQUILLARK_SANITIZE= -DQUILLARK_FUZZ=OFF \
  -DQUILLARK_GUI=ON -DQUILLARK_BENCH=OFF -DBUILD_TESTING=OFF -DQUILLARK_MAN_PAGES=ON

.PHONY: help deps test tsan fuzz bench bench-pass bench-startup demo install package package-check format

help:
	@sed -n '2,14p' Makefile | sed 's/^# //'

deps:
	@scripts/install-deps.sh $(PACKAGES)

test: deps
	$(CONFIGURE) -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug "-DQUILLARK_SANITIZE=address;undefined" \
	  -DQUILLARK_FUZZ=OFF -DQUILLARK_GUI=ON -DQUILLARK_BENCH=ON -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

tsan: deps
	$(CONFIGURE) -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_SANITIZE=thread \
	  -DQUILLARK_FUZZ=OFF -DQUILLARK_GUI=ON -DQUILLARK_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD)/tsan -j $(JOBS)
	cd $(BUILD)/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

fuzz: deps
	$(CONFIGURE) -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARK_FUZZ=ON -DQUILLARK_SANITIZE= \
	  -DQUILLARK_GUI=OFF -DQUILLARK_BENCH=OFF -DBUILD_TESTING=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh $(BUILD)/fuzz $(SECONDS)

bench: deps
	$(CONFIGURE) -B $(BUILD)/release $(RELEASE_OPTIONS) >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)
	@for b in $(BUILD)/release/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

bench-pass: deps
	scripts/bench-pass.sh --build-dir $(BUILD)/bench-pass

bench-startup: deps
	scripts/bench-startup.sh --build-dir $(BUILD)/bench-startup

demo: deps
	$(CONFIGURE) -B $(BUILD)/release $(RELEASE_OPTIONS) >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS) --target quillark quillark-fixture-server
	scripts/demo.sh $(BUILD)/release

install: deps
	$(CONFIGURE) -B $(BUILD)/product $(PRODUCT_OPTIONS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD)/product -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)/product

package: deps
	$(CONFIGURE) -B $(BUILD)/product $(PRODUCT_OPTIONS) >/dev/null
	cmake --build $(BUILD)/product -j $(JOBS)
	cd $(BUILD)/product && cpack -G DEB
	@ls $(BUILD)/product/quillark_*.deb

package-check: package
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/product/CMakeCache.txt) && \
	  tests/install/check-package.sh $(BUILD)/product/quillark_$${version}_*.deb "$$version"

format:
	find src tests fuzz bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i
