#!/usr/bin/env bash
# Builds vorn and starts it. A home directory is made with --init on the first
# run. Options given to this script go to vorn.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target vorn
home="${VORN_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/vorn}"
[ -d "$home" ] || build/vorn --home "$home" --init
exec build/vorn --home "$home" --telnet "${VORN_TELNET:-127.0.0.1:6300}" "$@"
