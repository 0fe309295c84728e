#!/usr/bin/env bash
# Builds vorn with optimisation and prints every performance figure beside
# its goal: the message base at 30,000 and 60,000 messages, the compression
# of forwarded mail beside gzip -9 and received text on the test machine
# (Google Benchmark), then the built station timed from
# outside (bench/station.py): the full listing of 30,000 messages over
# telnet beside the same bytes from a ready sender, received text, idle CPU,
# peak memory, a headless start and a forwarding run over a TCP route, from
# the connect to the first offer the BBS receives; the idle station's
# wake-ups beside an idle direwolf (bench/idle_cpu.sh); and, with direwolf
# installed, YAPP over a real 9600-baud link beside plain AX.25 data on the
# same link (bench/yapp_air.py, some six minutes). The benchmarks of the
# node's AX.25 layer and of forwarding on the air take ten minutes more
# each; the README says how to run them. Usage: scripts/bench.sh
# [BUILD_DIR] (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${1:-build-bench}
cmake -S . -B "$build" -DVORN_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorn vorn_bench

echo "== The message base"
"$build/vorn_bench" --benchmark_filter='BM_(ReadOldest|ListAll|TidyHalfKilled|ListLastTen|SendFiftyLines)'
echo
echo "== Compressed forwarding's compression of mail, beside gzip -9"
"$build/vorn_bench" --benchmark_filter='BM_CompressTenMessagesOfMail'
echo
echo "== Received text on the test machine (no terminal to draw on)"
"$build/vorn_bench" --benchmark_filter='BM_ReceivedText'
echo
echo "== The station"
python3 bench/station.py "$build/vorn"
echo
echo "== The idle station"
bench/idle_cpu.sh 60 "$build/vorn"
if command -v direwolf >/dev/null; then
    echo
    echo "== YAPP over the air"
    python3 bench/yapp_air.py "$build/vorn"
fi
