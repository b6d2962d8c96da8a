#!/bin/sh
# Times whole runs of tarvo on synthetic designs of 1,000, 10,000 and
# 100,000 types (bench/gen_design.py) and prints, per size: wall time, peak
# memory, bytes written (output tree and standard output) and the exit code.
#
# Usage: bench/run_bench.sh [TARVO] [SIZES...]
#   TARVO  the program to time (default: build/tarvo of this tree)
#   SIZES  numbers of types (default: 1000 10000 100000)
# Environment: BENCH_DIR, the work folder (default: a new one under /tmp);
#   BENCH_PROFILE=1 also records a perf profile of the largest size and
#   prints the share of the run spent in each of the program's operations.
#
# Standard output of each run goes to a file (BENCH_DIR/N/stdout.txt): the
# program writes its traces there, and a terminal would cost more than the
# run itself.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tarvo=${1:-$here/../build/tarvo}
[ $# -gt 0 ] && shift
sizes=${*:-1000 10000 100000}
tarvo=$(cd "$(dirname "$tarvo")" && pwd)/$(basename "$tarvo")
[ -x "$tarvo" ] || { echo "no program at $tarvo (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
work=${BENCH_DIR:-$(mktemp -d /tmp/tarvo-bench-XXXXXX)}
echo "work folder: $work"

printf '%8s %10s %12s %14s %14s %5s\n' types wall_s peak_MiB tree_bytes stdout_bytes exit
largest=""
for n in $sizes; do
  dir=$work/$n
  rm -rf "$dir" && mkdir -p "$dir"
  python3 "$here/gen_design.py" "$n" "$dir/design.jyn"
  set +e
  (cd "$dir" && /usr/bin/time -v -o time.txt "$tarvo" design > stdout.txt 2>&1)
  rc=$?
  set -e
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time.txt" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
  tree=$(du -sb "$dir/xxfs" 2>/dev/null | cut -f1)
  out=$(wc -c < "$dir/stdout.txt")
  printf '%8s %10s %12.1f %14s %14s %5s\n' "$n" "$wall" "$(echo "$rss / 1024" | bc -l)" \
    "${tree:-0}" "$out" "$rc"
  largest=$n
done

if [ "${BENCH_PROFILE:-0}" = 1 ] && [ -n "$largest" ]; then
  dir=$work/$largest
  rm -rf "$dir/xxfs"
  # DWARF unwinding: the build keeps no frame pointers.  A low sampling
  # rate keeps the record small.
  (cd "$dir" && perf record -q --call-graph dwarf,16384 -F 97 -o perf.data \
    "$tarvo" design > stdout.txt 2>&1) || true
  echo "profile of $largest types (time inside each operation, callees included):"
  perf report -i "$dir/perf.data" --children --stdio --sort symbol -g none 2>/dev/null |
    grep -E '^ +[0-9.]+%' | sed 's/  */ /g' |
    grep -E 'JYN::|con_|exec_ut::|safe_uts::|Btree::|rBuffer::|str_set::|printf|write' |
    cut -c1-100 | head -30
fi
