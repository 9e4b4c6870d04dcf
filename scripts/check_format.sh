#!/usr/bin/env bash
# Fails when a tracked C++ source is not laid out as .clang-format says.
# The layout depends on the formatter's version, so the one set-up installs
# is the one used: clang-format-14.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
formatter="${CLANG_FORMAT:-clang-format-14}"
command -v "$formatter" >/dev/null || { echo "check_format: $formatter is not installed"; exit 1; }
cd "$root"
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
"$formatter" --dry-run --Werror "${files[@]}"
echo "check_format: ${#files[@]} files laid out as .clang-format says"
