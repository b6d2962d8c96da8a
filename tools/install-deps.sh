#!/usr/bin/env bash
# Installs, with apt-get and only when something is missing, what one use of
# tarvo's source tree needs:
#
#   tools/install-deps.sh build   a C++20 compiler, CMake and make: enough to
#                                 build and run the program
#   tools/install-deps.sh test    the same, GoogleTest/GoogleMock, xmllint
#                                 (the tests check every schema with it),
#                                 python3 (tools/check-layering), mcs and the
#                                 mono runtime (the compile tests build the
#                                 C# output and run its XML round trip),
#                                 xbuild with Mono's C# libraries (the
#                                 package test builds a C# project through
#                                 tarvo's MSBuild targets) and lintian (the
#                                 package test checks the Debian package
#                                 with it)
#   tools/install-deps.sh bench   the same as build, and Google Benchmark
#   tools/install-deps.sh         all of them
#   tools/install-deps.sh windows the same as build, the MinGW-w64 cross
#                                 compiler and wine (tools/windows-ci.sh)
#   tools/install-deps.sh fuzz    the same as build, clang and libFuzzer's
#                                 runtime (-DTARVO_FUZZ=ON)
#   tools/install-deps.sh ci      everything .ci/run needs: all of the
#                                 above and the compiler cache ccache
#
# Headers are looked for the way the compiler looks for them, so that a
# library installed outside /usr/include counts as present.
set -euo pipefail

what="${1:-all}"
case "$what" in
  build|test|bench|all|windows|fuzz|ci) ;;
  *) echo "usage: $0 [build|test|bench|windows|fuzz|ci]" >&2; exit 2 ;;
esac

cxx="${CXX:-}"
if [ -z "$cxx" ]; then
  for c in c++ g++ clang++; do
    if command -v "$c" >/dev/null 2>&1; then cxx="$c"; break; fi
  done
fi

# True when the compiler finds the header (and so the build will).
have_header() {
  [ -n "$cxx" ] || return 1
  echo "#include <$1>" | "$cxx" -std=c++20 -x c++ -E - >/dev/null 2>&1
}

missing=()
if [ -z "$cxx" ] || ! command -v "$cxx" >/dev/null 2>&1; then missing+=(g++); fi
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
# True when "$what" is one of the given uses, "ci" standing for all of them.
wants() {
  local w
  for w in "$@"; do
    [ "$what" = "$w" ] && return 0
  done
  [ "$what" = ci ]
}

if wants test all; then
  command -v xmllint >/dev/null 2>&1 || missing+=(libxml2-utils)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  command -v mcs >/dev/null 2>&1 || missing+=(mono-mcs)
  command -v xbuild >/dev/null 2>&1 || missing+=(mono-xbuild)
  [ -d /usr/lib/mono/4.5 ] || missing+=(mono-devel)
  # The round trip of the compile tests runs the C# output with mono and
  # its XmlSerializer (System.Xml; LINQ from System.Core).
  command -v mono >/dev/null 2>&1 || missing+=(mono-runtime)
  [ -f /usr/lib/mono/4.5/System.Xml.dll ] || missing+=(libmono-system-xml4.0-cil)
  [ -f /usr/lib/mono/4.5/System.Core.dll ] || missing+=(libmono-system-core4.0-cil)
  command -v lintian >/dev/null 2>&1 || missing+=(lintian)
  have_header gtest/gtest.h || missing+=(libgtest-dev)
  have_header gmock/gmock.h || missing+=(libgmock-dev)
fi
if wants windows; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  command -v wine >/dev/null 2>&1 || missing+=(wine)
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
fi
if wants fuzz; then
  command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  if ! command -v clang++ >/dev/null 2>&1 ||
     [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
    missing+=(libclang-rt-dev)
  fi
fi
if [ "$what" = ci ]; then
  command -v ccache >/dev/null 2>&1 || missing+=(ccache)
fi
if wants bench all; then
  have_header benchmark/benchmark.h || missing+=(libbenchmark-dev)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
