#!/usr/bin/env bash
# Builds vorn and runs every test. With --sanitize, in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=build
flags=(-DVORN_TESTS=ON)
# Continuous integration builds with warnings as errors.
if [ "${CI:-}" = "true" ]; then
    flags+=(-DVORN_WERROR=ON)
fi
if [ "${1:-}" = "--sanitize" ]; then
    build=build-sanitize
    flags+=(-DVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=$(nproc)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure
