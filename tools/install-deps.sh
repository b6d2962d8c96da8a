#!/usr/bin/env bash
# Installs what building and testing tarvo needs, with apt-get, and only
# when something is missing: a C++20 compiler, CMake, GoogleTest/GoogleMock,
# Google Benchmark and xmllint (the tests check every schema with it).
# "install-deps.sh windows" installs what the Windows build needs instead.
set -euo pipefail

missing=()
if [ "${1:-}" = windows ]; then
  # The Windows build (tools/windows-ci.sh): the MinGW-w64 cross compiler
  # and wine.
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  command -v wine >/dev/null 2>&1 || missing+=(wine)
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
else
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v make >/dev/null 2>&1 || missing+=(make)
  command -v xmllint >/dev/null 2>&1 || missing+=(libxml2-utils)
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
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
