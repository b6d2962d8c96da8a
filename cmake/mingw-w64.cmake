# Cross-builds tarvo.exe for 64-bit Windows with MinGW-w64 on a Linux host:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The program is linked statically, so that tarvo.exe needs no DLL of the
# compiler's beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVO_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the MinGW-w64 tools")
# The posix threads variant carries the whole C++ library (std::thread and
# friends, which GoogleTest may want); the plain name is the fallback.
find_program(TARVO_MINGW_CXX NAMES ${TARVO_MINGW_PREFIX}-g++-posix ${TARVO_MINGW_PREFIX}-g++ REQUIRED)
find_program(TARVO_MINGW_WINDRES NAMES ${TARVO_MINGW_PREFIX}-windres)
find_program(TARVO_MINGW_CC NAMES ${TARVO_MINGW_PREFIX}-gcc-posix ${TARVO_MINGW_PREFIX}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_CXX})
# GoogleTest, built from its sources for the Windows tests, wants C too.
set(CMAKE_C_COMPILER ${TARVO_MINGW_CC})
if(TARVO_MINGW_WINDRES)
  set(CMAKE_RC_COMPILER ${TARVO_MINGW_WINDRES})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program links MinGW-w64's C99 printf (%zu, %lld), while GCC checks
# format(printf) against the older host library's dialect here and warns
# where nothing is wrong; the POSIX build keeps the format checks.
set(CMAKE_CXX_FLAGS_INIT "-Wno-format")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
