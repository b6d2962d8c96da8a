#!/usr/bin/env bash
# The fuzz targets in CI: builds them with clang and libFuzzer in build-fuzz
# and runs each for FUZZ_SECONDS (20 by default) from its seed corpus, its
# crash reproducers and the designs the tests keep.  What a run finds is
# left in build-fuzz/artifacts/<target>/ and fails the script.
# Usage: tools/fuzz-ci.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(whole_run btree find)

tools/install-deps.sh fuzz
cmake -S . -B build-fuzz -DTARVO_FUZZ=ON -DTARVO_BUILD_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}" >/dev/null

out="$PWD/build-fuzz"
mkdir -p "$out/test-tmp"
for t in "${targets[@]}"; do
  # New inputs go to a corpus of the run's own; the kept folders are only read.
  work="$out/corpus/$t"
  mkdir -p "$work" "$out/artifacts/$t"
  seeds=()
  for d in "fuzz/corpus/$t" "fuzz/crashes/$t"; do
    [ -d "$d" ] && seeds+=("$PWD/$d")
  done
  if [ "$t" = whole_run ]; then
    seeds+=("$PWD/examples" "$PWD/tests/golden" "$PWD/tests/notation/data")
  fi
  echo "fuzz-ci: $t for ${seconds} s" >&2
  if ! (cd "$out/test-tmp" && TMPDIR="$out/test-tmp" "$out/fuzz/fuzz_$t" \
          -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
          -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" \
          "$work" "${seeds[@]}" >"$out/fuzz-$t.log" 2>&1); then
    tail -n 60 "$out/fuzz-$t.log" >&2
    echo "fuzz-ci: $t failed; reproducers in $out/artifacts/$t/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$out/fuzz-$t.log" | sed "s/^/fuzz-ci: $t /" >&2 || true
done
