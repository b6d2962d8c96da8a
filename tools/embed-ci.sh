#!/usr/bin/env bash
# tarvo as a part of a parent project in CI: a parent made in
# build-embed/parent takes the source tree with add_subdirectory, turns
# tarvo's tests on, configures them all, builds the program and runs the
# tests that read the source tree's own folders (golden cases, fuzz seeds
# and reproducers), so that a path taken from the parent's folders instead
# of tarvo's fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
parent="$PWD/build-embed/parent"
mkdir -p "$parent"
cat >"$parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(parent LANGUAGES CXX)
include(CTest)
add_subdirectory("$src" tarvo)
CMAKE
cmake -S "$parent" -B build-embed/build -DTARVO_BUILD_TESTS=ON >/dev/null
cmake --build build-embed/build -j2 --target tarvo test_golden \
  replay_whole_run replay_btree replay_find >/dev/null
ctest --test-dir build-embed/build --output-on-failure -j2 --no-tests=error \
  -R '^(fuzz_replay_|Golden/)'
