# The libraries of the Windows build: the static ones cross-built by
# scripts/build-windows-deps.sh under QUILLARK_WINDOWS_PREFIX (set by the
# toolchain file), zlib from the mingw sysroot. ICU is not used: text and
# sorting go through the system. The targets carry the names the Linux build
# gets from pkg-config and CMake's modules, so the rest of the build is one.
if(NOT EXISTS "${QUILLARK_WINDOWS_PREFIX}/lib/libpcre2-16.a")
  message(FATAL_ERROR "The Windows libraries are not built in ${QUILLARK_WINDOWS_PREFIX}: "
    "run scripts/build-windows-deps.sh (make windows does), or set QUILLARK_WINDOWS_DEPS_DIR "
    "to where they are.")
endif()

find_package(CURL REQUIRED CONFIG)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
# Static libraries: their own headers must not declare DLL imports.
target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)
target_compile_definitions(PkgConfig::CARES INTERFACE CARES_STATICLIB)
target_link_libraries(PkgConfig::CARES INTERFACE ws2_32 advapi32 iphlpapi)
target_link_libraries(PkgConfig::MICROHTTPD INTERFACE ws2_32)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# Header-only: the JSON printer and the tests' HTTP server.
find_path(QUILLARK_NLOHMANN_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${QUILLARK_NLOHMANN_INCLUDE})
find_path(QUILLARK_HTTPLIB_INCLUDE httplib.h REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${QUILLARK_HTTPLIB_INCLUDE})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)
