#!/usr/bin/env bash
# The Windows build in CI: cross-builds tarvo.exe with MinGW-w64, statically,
# runs the end-to-end and golden suites (built natively in build/) against
# it under wine, and runs the unit tests built for Windows under wine.  Installs the cross compiler and wine with apt-get
# when they are missing.  Usage: tools/windows-ci.sh [native build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
start=$(date +%s)

tools/install-deps.sh windows

# The program for Windows and the unit tests that need no POSIX-only
# helper; the end-to-end suites stay native and start tarvo.exe via wine.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTARVO_BUILD_TESTS=ON >/dev/null
cmake --build build-win -j2 --target tarvo windows_tests
if [ ! -x "$native/tests/test_e2e" ] || [ ! -x "$native/tests/test_golden" ]; then
  cmake -S . -B "$native" >/dev/null
  cmake --build "$native" -j2 --target tarvo test_e2e test_golden
fi

# A wine prefix of its own, made once; its server is kept up while the
# tests run so that each start of the program does not start wine anew.
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-win/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows-ci: making the wine prefix" >&2
  # wineboot's own status says little (a missing 32-bit part fails it);
  # the prefix is ready once its server has written the registry and left.
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "windows-ci: no wine prefix" >&2; exit 1; }
fi
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
exe="$PWD/build-win/tarvo.exe"

# The sample design gives the same files on both hosts, modulo line ends.
# Its folders, and the native program's temporary folder, stay inside the
# build tree, as the tests' scratch folders do.
mkdir -p build-win/test-tmp
sample=$(mktemp -d "$PWD/build-win/test-tmp/sample-XXXXXX")
mkdir -p "$sample/linux" "$sample/windows"
cp examples/shop.jyn "$sample/linux/" && cp examples/shop.jyn "$sample/windows/"
(cd "$sample/linux" && TMPDIR="$sample" "$OLDPWD/$native/tarvo" shop >/dev/null)
(cd "$sample/windows" && wine "$exe" shop >/dev/null)
(cd "$sample/linux" && find xxfs -type f | sort) >"$sample/names.linux"
(cd "$sample/windows" && find xxfs -type f | sort) >"$sample/names.windows"
diff "$sample/names.linux" "$sample/names.windows"
while read -r f; do
  if ! cmp -s "$sample/linux/$f" <(tr -d '\r' <"$sample/windows/$f"); then
    echo "windows-ci: $f differs from the Linux output" >&2
    exit 1
  fi
  if grep -q $'[^\r]$' "$sample/windows/$f"; then
    echo "windows-ci: $f has a line without CR LF" >&2
    exit 1
  fi
done <"$sample/names.linux"
rm -rf "$sample"
echo "windows-ci: the sample gives the Linux files with CR LF line ends"

# The unit tests built for Windows.
while read -r t; do
  echo "windows-ci: $t"
  wine "build-win/$t" --gtest_brief=1
done <build-win/windows-tests.txt

# The end-to-end and golden suites against tarvo.exe.
# Their scratch folders are the native build's; so is the temporary folder
# of the runs that use the native program.
mkdir -p "$native/test-tmp"
native_tmp=$(cd "$native/test-tmp" && pwd)
for suite in test_e2e test_golden; do
  TMPDIR="$native_tmp" TARVO_EXE="$exe" TARVO_EXE_RUNNER=wine TARVO_TEXT_CRLF=1 \
    "$native/tests/$suite" --gtest_brief=1
done

echo "windows-ci: done in $(( $(date +%s) - start )) s"
