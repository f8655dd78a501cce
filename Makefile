# Quillark: the commands a newcomer needs.
#   make test        install missing packages, build, run every test under ASan+UBSan
#   make tsan        the same under ThreadSanitizer
#   make fuzz        run every libFuzzer target for SECONDS seconds (default 60)
#   make bench       build optimised and run every bench_* executable
#   make bench-pass  time a test pass against fping (root; uses network namespaces)
#   make bench-startup  time start-up against one-at-a-time lookups (root; namespaces)
#   make demo        run the program on the bundled sample data (loopback server)
#   make screenshots regenerate docs/screenshots from the sample data (offscreen, and wine; root)
#   make install     build the product and install it (PREFIX=/usr/local, DESTDIR honoured)
#   make uninstall   remove what make install put there (same PREFIX and DESTDIR)
#   make package     build the Debian package in build/package (CPack)
#   make package-check  the package installed, upgraded, removed and purged in a throw-away root
#   make windows     cross-build quillark.exe and quillark-cli.exe for Windows (mingw-w64)
#   make test-windows  run the Windows build's tests and quillark-cli.exe end to end under wine64
#   make package-windows  quillark-VERSION-windows-x86_64.zip in build/windows
#   make format      clang-format the tree
#   make format-check  fail if a file is not clang-formatted (CI runs it)
#   make tidy        clang-tidy over src/ with the checks in .clang-tidy
#   make help        this text

SHELL := /bin/bash
JOBS ?= $(shell nproc)
SECONDS ?= 60
BUILD ?= build
WERROR ?= OFF
PREFIX ?= /usr/local

# The Debian packages each kind of work needs, one list a line of purpose.
# BUILD_PACKAGES: what building and installing the programs needs (make install);
# PACKAGE_PACKAGES: what making the Debian package adds (make package);
# TEST_PACKAGES: the tests', tools' and benchmarks' own (everything else).
BUILD_PACKAGES := g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-translations-l10n libcurl4-openssl-dev libpcre2-dev libicu-dev \
  libc-ares-dev nlohmann-json3-dev libmicrohttpd-dev zlib1g-dev appstream
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
TEST_PACKAGES := $(PACKAGE_PACKAGES) libcpp-httplib-dev libgtest-dev libbenchmark-dev \
  clang libclang-rt-14-dev clang-format clang-tidy \
  fping iputils-ping traceroute iproute2 nftables \
  xvfb x11-utils xdotool openbox trayer fonts-wqy-microhei \
  desktop-file-utils libcap2-bin librsvg2-bin lintian \
  python3-prometheus-client systemd

# The Windows build's own tools: the cross-compiler, wine to run its tests,
# zlib for Windows, dpkg-source for the libraries' Debian sources, groff for
# the manual in the zip.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev \
  cmake ninja-build pkg-config make groff-base
# Where scripts/build-windows-deps.sh keeps the cross-built libraries; they
# are built once and reused.
WINDOWS_DEPS_DIR ?= $(CURDIR)/$(BUILD)/windows-deps

# Qt and its libraries are not instrumented: accesses inside them are not
# checked, and tests/tsan.supp names the one hand-off of ours that only Qt's
# event queue synchronises (the same options as the tsan test preset). Some
# tests run a child as user nobody, which must read the suppressions too: a
# copy in a world-readable temporary file serves them even from a clone in a
# private folder.
TSAN_OPTIONS_FOR_TESTS = halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1

# The builds are the presets in CMakePresets.json (`cmake --list-presets`);
# BUILD moves their folders, WERROR=ON makes warnings errors (CI sets it).
CONFIGURE = cmake -S . --preset
PRESET_OPTIONS = -DQUILLARK_WERROR=$(WERROR) >/dev/null

.PHONY: help deps build-deps package-deps test tsan fuzz bench bench-pass bench-startup demo \
  screenshots install uninstall package package-check format format-check tidy windows-deps \
  windows test-windows package-windows

help:
	@sed -n '2,20p' Makefile | sed 's/^# //'

deps:
	@scripts/install-deps.sh $(TEST_PACKAGES)

build-deps:
	@scripts/install-deps.sh $(BUILD_PACKAGES)

package-deps:
	@scripts/install-deps.sh $(PACKAGE_PACKAGES)

test: deps
	$(CONFIGURE) asan -B $(BUILD)/asan $(PRESET_OPTIONS)
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

tsan: deps
	$(CONFIGURE) tsan -B $(BUILD)/tsan $(PRESET_OPTIONS)
	cmake --build $(BUILD)/tsan -j $(JOBS)
	suppressions=$$(mktemp --tmpdir quillark-tsan-XXXXXX.supp) && \
	  cp tests/tsan.supp "$$suppressions" && chmod 644 "$$suppressions" && \
	  (cd $(BUILD)/tsan && TSAN_OPTIONS="$(TSAN_OPTIONS_FOR_TESTS) suppressions=$$suppressions" \
	    ctest --output-on-failure -j $(JOBS)); status=$$?; rm -f "$$suppressions"; exit $$status

fuzz: deps
	$(CONFIGURE) fuzz -B $(BUILD)/fuzz $(PRESET_OPTIONS)
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh $(BUILD)/fuzz $(SECONDS)

bench: deps
	$(CONFIGURE) release -B $(BUILD)/release $(PRESET_OPTIONS)
	cmake --build $(BUILD)/release -j $(JOBS)
	@for b in $(BUILD)/release/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

bench-pass: deps
	scripts/bench-pass.sh --build-dir $(BUILD)/bench-pass

bench-startup: deps
	scripts/bench-startup.sh --build-dir $(BUILD)/bench-startup

demo: deps
	$(CONFIGURE) release -B $(BUILD)/release $(PRESET_OPTIONS)
	cmake --build $(BUILD)/release -j $(JOBS) --target quillark quillark-cli quillark-fixture-server
	scripts/demo.sh $(BUILD)/release

screenshots: deps windows
	$(CONFIGURE) release -B $(BUILD)/release $(PRESET_OPTIONS)
	scripts/regenerate-screenshots.sh $(BUILD)/release
	scripts/regenerate-windows-screenshot.sh $(BUILD)/windows $(BUILD)/release

# Installing and packaging build in folders of their own, so a package never
# overwrites what an uninstall reads; scripts/install-tree.sh keeps a list of
# what each install put where.
install: build-deps
	$(CONFIGURE) product -B $(BUILD)/install -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(PRESET_OPTIONS)
	cmake --build $(BUILD)/install -j $(JOBS)
	scripts/install-tree.sh install $(BUILD)/install "$(PREFIX)" "$(DESTDIR)"

uninstall:
	scripts/install-tree.sh uninstall $(BUILD)/install "$(PREFIX)" "$(DESTDIR)"

package: package-deps
	$(CONFIGURE) product -B $(BUILD)/package $(PRESET_OPTIONS)
	cmake --build $(BUILD)/package -j $(JOBS)
	cd $(BUILD)/package && cpack -G DEB
	@ls $(BUILD)/package/quillark_*.deb

# The run as user nobody needs the sample-data server, a tool of the test build.
package-check: deps package
	$(CONFIGURE) release -B $(BUILD)/release $(PRESET_OPTIONS)
	cmake --build $(BUILD)/release -j $(JOBS) --target quillark-fixture-server
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/package/CMakeCache.txt) && \
	  tests/install/check-package.sh --release --fixture-server $(BUILD)/release/tools/fixture_server/quillark-fixture-server \
	    --fixture-data tests/data/e2e $(BUILD)/package/quillark_$${version}_*.deb "$$version"

windows-deps:
	@scripts/install-deps.sh $(WINDOWS_PACKAGES)
	QUILLARK_WINDOWS_DEPS_DIR=$(WINDOWS_DEPS_DIR) scripts/build-windows-deps.sh

windows: windows-deps
	QUILLARK_WINDOWS_DEPS_DIR=$(WINDOWS_DEPS_DIR) $(CONFIGURE) windows -B $(BUILD)/windows \
	  $(PRESET_OPTIONS)
	cmake --build $(BUILD)/windows -j $(JOBS) --target quillark-cli quillark
	@ls -l $(BUILD)/windows/src/quillark-cli.exe $(BUILD)/windows/src/winapp/quillark.exe

# The reference for the end-to-end run is the Linux quillark-cli of the asan
# build, with the fixture server.
test-windows: windows deps
	cmake --build $(BUILD)/windows -j $(JOBS)
	$(CONFIGURE) asan -B $(BUILD)/asan $(PRESET_OPTIONS)
	cmake --build $(BUILD)/asan -j $(JOBS) --target quillark-cli quillark-fixture-server
	JOBS=$(JOBS) scripts/test-windows.sh $(BUILD)/windows $(BUILD)/asan

package-windows: windows
	cmake --build $(BUILD)/windows -j $(JOBS)
	cd $(BUILD)/windows && cpack -G ZIP
	@ls $(BUILD)/windows/quillark-*-windows-x86_64.zip

FORMATTED = find src tests fuzz bench tools \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	$(FORMATTED) | xargs -0 clang-format -i

format-check: deps
	$(FORMATTED) | xargs -0 clang-format --dry-run --Werror

# compile_commands.json from a clang configure (nothing is built), then every
# source under src/ through clang-tidy.
tidy: deps
	$(CONFIGURE) tidy -B $(BUILD)/tidy $(PRESET_OPTIONS)
	run-clang-tidy -quiet -p $(BUILD)/tidy -j $(JOBS) "$(CURDIR)/src/"
