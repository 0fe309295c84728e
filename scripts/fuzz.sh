#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with ASan and UBSan) and runs
# each on its seed corpus (and its dictionary fuzz/TARGET.dict, when there is
# one) for a set time, several at once, then prints the executions, their
# rate and the coverage each reached. A finding stops its target, and the
# script fails, naming the reproducer.
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--build DIR] [target...]
#
# The corpus grown by a run stays in the build directory, so that a later
# run goes on from it; the seeds in fuzz/corpus are never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=5
jobs=4
build=build-fuzz
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done

VORN_FUZZ_DEPS=1 scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DVORN_TESTS=OFF -DVORN_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)

if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# The whole-program targets run the station on settings and scripts the
# fuzzer makes up, which may name any path: run as root, the targets run as
# nobody, who may write only its run directory and /tmp.
runner=()
if [ "$(id -u)" = 0 ]; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# One target: its run in a scratch directory (the targets make their homes
# under /tmp), its log kept beside the grown corpus.
run_target() {
    local name=$1 out="$build/fuzz-runs/$1" dict=()
    [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
    mkdir -p "$out/corpus" "$out/findings"
    [ ${#runner[@]} -eq 0 ] || chown -R 65534:65534 "$out"
    cd "$out"
    "${runner[@]}" "$build/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$out/findings/" "$out/corpus" "$root/fuzz/corpus/$name" >"$out/log" 2>&1
}

failed=0
pids=()
names=()
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    run_target "$name" &
    pids+=($!)
    names+=("$name")
done

printf '%-14s %12s %8s %8s %8s  %s\n' target executions exec/s cover features result
for i in "${!pids[@]}"; do
    name=${names[$i]}
    log="$build/fuzz-runs/$name/log"
    result=ok
    if ! wait "${pids[$i]}"; then
        result="FINDING: $(ls "$build/fuzz-runs/$name/findings/" | head -1)"
        failed=1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-14s %12s %8s %8s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $failed
