#!/usr/bin/env bash
# Installs what building and testing vorn needs, when a Debian machine lacks it.
set -euo pipefail

wanted=(cmake g++ make libncurses-dev libgtest-dev googletest libbenchmark-dev tmux sharutils direwolf fbb python3)
# The fuzz build (scripts/fuzz.sh) needs clang and its libFuzzer.
if [ -n "${VORN_FUZZ_DEPS:-}" ]; then
    wanted+=(clang libclang-rt-14-dev)
fi
# The style check (scripts/format.sh) needs clang-format.
if [ -n "${VORN_FORMAT_DEPS:-}" ]; then
    wanted+=(clang-format)
fi
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${missing[*]} ..."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
