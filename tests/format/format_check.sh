#!/bin/sh
# Checks that the C and C++ sources of src/, tools/ and tests/ are laid out as
# .clang-format says. Skips (77) where clang-format 14 is not installed.
set -eu
root=${1:?source root}
fmt=$(command -v clang-format-14 || true)
[ -n "$fmt" ] || { echo "clang-format-14 not found: skipped"; exit 77; }
cd "$root"
files=$(find src tools tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
out=$("$fmt" --dry-run --Werror $files 2>&1) || {
    printf '%s\n' "$out" | grep "warning:" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    echo "run: clang-format-14 -i <files>"
    exit 1
}
echo "$(printf '%s\n' $files | wc -l) files formatted"
