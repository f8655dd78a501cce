# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::jthread work). Everything is linked statically,
# libstdc++, libgcc and winpthread included: the .exe needs no mingw DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLARK_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QUILLARK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLARK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLARK_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw sysroot and the cross-built
# libraries (scripts/build-windows-deps.sh); programs from the build machine.
# QUILLARK_WINDOWS_DEPS_DIR in the environment moves them (the script's
# default otherwise); read here, so that try_compile projects see it too.
if(DEFINED ENV{QUILLARK_WINDOWS_DEPS_DIR} AND NOT "$ENV{QUILLARK_WINDOWS_DEPS_DIR}" STREQUAL "")
  set(QUILLARK_WINDOWS_PREFIX "$ENV{QUILLARK_WINDOWS_DEPS_DIR}/prefix")
else()
  get_filename_component(QUILLARK_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix"
    ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLARK_MINGW_TRIPLET} ${QUILLARK_WINDOWS_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLARK_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 APIs (CompareStringEx, virtual-terminal console, GetAddrInfoExW).
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

# ctest runs the cross-built tests under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
