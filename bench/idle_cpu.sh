#!/usr/bin/env bash
# Measures what the station costs while it sits idle in a real terminal, as a
# user leaves it: the built binary in tmux with its PMS online, a telnet user
# connected to its terminal and, where direwolf is installed, its AGW client
# attached to an idle direwolf. Over SECONDS (default 60) it reports the share
# of one core the station used and how often it woke up (the scheduler's count
# of the times its threads ran), beside the same figures of the idle direwolf
# in the same run. With IDLE_STRACE=1, strace counts the station's waiting
# calls over the same time as well.
# Usage: bench/idle_cpu.sh [SECONDS] [BINARY] (default build/vorn)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
binary=$(realpath "${2:-build/vorn}")
[ -x "$binary" ] || { echo "build first: scripts/test.sh" >&2; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() {
    [ -n "${user_pid:-}" ] && kill "$user_pid" 2>/dev/null || true
    [ -n "${dw_pid:-}" ] && kill "$dw_pid" 2>/dev/null || true
    tmux -S "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A port nobody listens on, below the kernel's ephemeral range (direwolf
# takes no AGW port above 49151).
free_port() {
    python3 -c '
import random, socket
while True:
    port = random.randint(20000, 29999)
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break'
}

# An idle direwolf: its sound card a FIFO nobody writes to, so it hears nothing.
agw=()
if command -v direwolf >/dev/null; then
    agw_port=$(free_port)
    mkfifo "$work/audio"
    printf 'ADEVICE stdin null\nARATE 44100\nACHANNELS 1\nCHANNEL 0\nMYCALL N0CALL-1\nMODEM 1200\nAGWPORT %s\nKISSPORT 0\n' \
        "$agw_port" >"$work/dw.conf"
    direwolf -t 0 -c "$work/dw.conf" <>"$work/audio" >"$work/dw.log" 2>&1 &
    dw_pid=$!
    for _ in $(seq 100); do [ -n "$(ss -Hltn "( sport = :$agw_port )")" ] && break; sleep 0.1; done
    [ -n "$(ss -Hltn "( sport = :$agw_port )")" ] || { cat "$work/dw.log" >&2; exit 1; }
    agw=(--agw "127.0.0.1:$agw_port")
else
    echo "direwolf not installed: measuring without the AGW client" >&2
fi

telnet_port=$(free_port)
"$binary" --home "$work/home" --init >/dev/null
tmux -S "$sock" new-session -d -x 80 -y 25 \
    "cd $work && echo \$\$ > pid && exec $binary --home $work/home --telnet 127.0.0.1:$telnet_port ${agw[*]} 2>$work/station.err"
for _ in $(seq 50); do [ -s "$work/pid" ] && break; sleep 0.1; done
pid=$(cat "$work/pid")
screen() { tmux -S "$sock" capture-pane -p; }
wait_screen() { for _ in $(seq 100); do screen | grep -q "$1" && return 0; sleep 0.1; done; return 1; }
wait_screen "VORN Driver V 1.40"
tmux -S "$sock" send-keys Enter # a key closes the start-up box

# The telnet user: logs in to the node, connects to the station's terminal
# and stays connected, saying nothing, until the measurement is over.
python3 - "$telnet_port" "$work/user_ready" <<'USER' &
import socket, sys, time
sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
got = b""
def expect(text):
    global got
    sock.settimeout(30)
    while text.encode() not in got:
        chunk = sock.recv(4096)
        if not chunk:
            sys.exit("the telnet user was disconnected")
        got += chunk
expect("Callsign")
sock.sendall(b"G4XYZ\r")
expect("NODE>")
sock.sendall(b"C N0CALL\r")
expect("Connected to N0CALL")
open(sys.argv[2], "w").close()
while True:
    time.sleep(3600)
USER
user_pid=$!
for _ in $(seq 100); do [ -e "$work/user_ready" ] && break; sleep 0.1; done
[ -e "$work/user_ready" ] || { echo "the telnet user did not reach the terminal" >&2; exit 1; }
sleep 5 # the greeting and the connect tune are over
agw_attached() { [ -n "$(ss -Htn state established "( dport = :$agw_port )")" ]; }
if [ -n "${dw_pid:-}" ]; then
    for _ in $(seq 300); do agw_attached && break; sleep 0.1; done
    agw_attached || {
        echo "the AGW client did not attach to direwolf" >&2
        cat "$work/station.err" "$work/dw.log" >&2
        exit 1
    }
fi

# The scheduler's figures for all of a process's threads: the nanoseconds
# they ran, and the times they were put on a CPU (each a wake-up).
sched() { cat /proc/"$1"/task/*/schedstat | awk -v f="$2" '{n += $f} END {printf "%d", n}'; }
measured=("$pid")
[ -n "${dw_pid:-}" ] && measured+=("$dw_pid")
declare -A cpu_before wakes_before
for p in "${measured[@]}"; do
    cpu_before[$p]=$(sched "$p" 1)
    wakes_before[$p]=$(sched "$p" 3)
done
start=$(date +%s.%N)
if [ -n "${IDLE_STRACE:-}" ]; then
    # The calls that wait, counted by strace over the same time; its stops
    # add wake-ups and CPU of their own, so the scheduler's figures are
    # those of a run without it.
    timeout "$seconds" strace -f -c -e trace=poll,ppoll,epoll_wait,select,pselect6,nanosleep,clock_nanosleep \
        -p "$pid" -o "$work/strace" 2>/dev/null || true
else
    sleep "$seconds"
fi
end=$(date +%s.%N)
report() {
    awk -v name="$1" -v t=$(($(sched "$2" 1) - cpu_before[$2])) -v w=$(($(sched "$2" 3) - wakes_before[$2])) \
        -v s="$start" -v e="$end" \
        'BEGIN { printf "%-9s %.4f%% of one core, %.2f wake-ups a second over %.1f s\n", name, 100 * t / 1e9 / (e - s), w / (e - s), e - s }'
}
echo "idle, PMS online, a telnet user connected${agw:+, AGW client on an idle direwolf} ($binary)"
report "station" "$pid"
if [ -n "${dw_pid:-}" ]; then
    report "direwolf" "$dw_pid"
    agw_attached && echo "the AGW client was attached to direwolf at the start and at the end" || echo "the AGW client has gone" >&2
fi
if [ -n "${IDLE_STRACE:-}" ]; then
    echo "(the figures above include strace's own stops)"
    cat "$work/strace"
fi
exit 0
