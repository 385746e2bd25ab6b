#!/usr/bin/env bash
# Runs every case of framebench once in a fresh process of its own, pinned to
# one core, and tabulates its first frames: the first, the worst (and which
# frame it was, in wall time) and the median, in wall and thread CPU time, and
# what the first frame allocated and how many pages it faulted in. The ramps
# run 60 frames, a whole ramp; the rest 10 unless -n says otherwise. Every
# phase but steady and on-ramp (which an editor opens into) follows 30 steady
# frames of its case in the same process.
#
#   bench/fresh-frames.sh [-b BUILD_DIR] [-c CORE] [-n FRAMES] [-f REGEX] [-p] [-C MIB] [-r RUNS]
#
# -r runs every case RUNS times, each in a fresh process, round by round (every
# case once, then every case again), so a slow spell of a shared machine falls
# on all cases alike; each figure in the table is then the median of the runs.
# -f keeps the cases whose names match REGEX (grep -E); -p adds the plain cases;
# -C writes a buffer of MIB MiB before every frame (framebench --cold), so each
# frame finds its data out of the caches as a fresh process's first one does.
# The worst power levels come from one scan (framebench --levels) in a process
# of its own, so no case's process is warmed by it.
set -euo pipefail

build=build
core=2
frames=10
filter=.
list=--list
cold=()
runs=1

while getopts "b:c:n:f:pC:r:" option; do
    case "$option" in
        b) build="$OPTARG" ;;
        c) core="$OPTARG" ;;
        n) frames="$OPTARG" ;;
        f) filter="$OPTARG" ;;
        p) list=--list-all ;;
        C) cold=(--cold "$OPTARG") ;;
        r) runs="$OPTARG" ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
    esac
done

bench="$build/bench/framebench"

if [[ ! -x "$bench" ]]; then
    echo "no $bench: build the Release tree first" >&2
    exit 1
fi

levels="$(taskset -c "$core" "$bench" --levels | tail -n 1)"
echo "core $core, $levels$([[ "$runs" -gt 1 ]] && echo ", medians of $runs runs")"

runsTable="$(mktemp)"
table="$(mktemp)"
trap 'rm -f "$table" "$runsTable"' EXIT
names="$("$bench" "$list" | grep -E -- "$filter")"

for (( run = 1; run <= runs; ++run )); do
    for name in $names; do
        n="$frames"
        [[ "$name" == *-ramp/* ]] && n=$(( frames > 60 ? frames : 60 ))

        # shellcheck disable=SC2086 # the levels are two options and their values
        taskset -c "$core" "$bench" --fresh "$name" --frames "$n" "${cold[@]}" $levels \
            | awk -v n="$n" '$1 == "summary" {
                  print $2, $4, $6, $8, $10, $12, $14, $16, $18, $20, n
              }' >> "$runsTable"
    done
done

# Each column's median over a case's runs, the cases in the order listed.
awk '{
    if (! ($1 in count)) order[++cases] = $1
    k = ++count[$1]
    for (c = 2; c <= NF; ++c) value[$1, c, k] = $c
    columns = NF
}
END {
    for (i = 1; i <= cases; ++i) {
        name = order[i]; n = count[name]; line = name
        for (c = 2; c <= columns; ++c) {
            for (k = 1; k <= n; ++k) v[k] = value[name, c, k] + 0
            for (k = 2; k <= n; ++k)
                for (j = k; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            line = line " " (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
        }
        print line
    }
}' "$runsTable" > "$table"

{
    echo "case first_ms worst_ms at_frame median_ms cpu_first cpu_worst allocs_1 KiB_1 faults_1 frames"
    cat "$table"
} | column -t

# Ranked by thread CPU time, which the machine's other load inflates least.
echo
echo "dearest first frames (thread CPU ms, wall ms):"
sort -k6 -g -r "$table" | head -n 10 | awk '{ print "  " $1, $6, $2 }' | column -t
echo "dearest frames among the first (thread CPU ms, wall ms of the frame dearest in wall time):"
sort -k7 -g -r "$table" | head -n 10 | awk '{ print "  " $1, $7, $3, "(frame " $4 ")" }' | column -t
