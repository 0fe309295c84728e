#!/usr/bin/env bash
# Measures the CPU the program uses while it sits idle in a real terminal:
# starts the built binary in tmux, leaves it alone for SECONDS (default 10)
# and reports the share of one core it used. Usage: bench/idle_cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
binary=build/vorn
[ -x "$binary" ] || { echo "build first: scripts/test.sh" >&2; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
"$binary" --home "$work/home" --init >/dev/null
tmux -S "$sock" new-session -d -x 80 -y 25 "cd $work && echo \$\$ > pid && exec $PWD/$binary --home $work/home"
for _ in $(seq 50); do [ -s "$work/pid" ] && break; sleep 0.1; done
pid=$(cat "$work/pid")
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "idle CPU: %.2f%% of one core over %.1f s (%d clock ticks)\n", 100 * t / hz / (e - s), e - s, t }'
