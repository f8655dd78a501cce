# Compiler flags shared by every target of the project. Third-party headers
# come in as system headers, so the stricter warnings reach our code only.
add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports std::string concatenation at -O2 and above as overlapping
  # memcpy (GCC bug 105329), a false positive.
  add_compile_options(-Wno-restrict)
endif()
if(QUILLARK_WERROR)
  add_compile_options(-Werror)
endif()

if(QUILLARK_SANITIZE)
  string(REPLACE ";" "," _sanitizers "${QUILLARK_SANITIZE}")
  add_compile_options(-fsanitize=${_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_sanitizers})
endif()

if(QUILLARK_FUZZ)
  # Every object gets coverage instrumentation; only the fuzz executables link the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Optimised builds are hardened as Debian's own packages are (dpkg-buildflags):
# the programs hold a file capability and parse what the network sends them.
# -O2 rather than CMake's -O3, checked string and memory functions, a stack
# protector, a position-independent executable and a read-only relocation table
# resolved at start-up (full RELRO). Sanitizer and fuzz builds have their own
# instrumentation and stay as they are. The Windows linker has no RELRO (its
# executables get ASLR and DEP by default), and mingw-w64's checked functions
# and stack protector need its libssp: that build is optimised alone.
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
    AND NOT QUILLARK_SANITIZE AND NOT QUILLARK_FUZZ AND NOT WIN32)
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions(_FORTIFY_SOURCE=2)
  endif()
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
