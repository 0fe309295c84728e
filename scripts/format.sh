#!/usr/bin/env bash
# Formats the sources by the house style (.clang-format). With --check,
# changes nothing and fails, naming the files, when one is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
VORN_FORMAT_DEPS=1 scripts/deps.sh

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    unformatted=()
    for f in "${files[@]}"; do
        clang-format --dry-run --Werror "$f" 2>/dev/null || unformatted+=("$f")
    done
    if [ ${#unformatted[@]} -gt 0 ]; then
        echo "Not in the house style (run scripts/format.sh): ${unformatted[*]}" >&2
        exit 1
    fi
else
    clang-format -i "${files[@]}"
fi
