#!/usr/bin/env bash
# Formatting with the repository's .clang-format (Debian clang-format 14).
#
#   format.sh check      fails when a file of scripts/formatted_files.txt is not formatted
#   format.sh fix [F...] formats the files given, or else the listed files and the C++ files
#                        changed against main, and adds them to the list (make format)
#   format.sh all        formats every tracked C++ file and lists them all (make format-all)
#
# The list holds the files kept formatted; a file another branch moved or removed is skipped.
# Files not yet on it are formatted once, tree-wide, with `format.sh all`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
list=scripts/formatted_files.txt

tool=""
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null && "$t" --version | grep -q 'version 14\.'; then
    tool=$t
    break
  fi
done
if [ -z "$tool" ]; then
  echo "format.sh: clang-format 14 not found (Debian: clang-format)" >&2
  exit 2
fi

listed() { [ -f "$list" ] && grep -v '^#' "$list" | while read -r f; do [ -f "$f" ] && echo "$f"; done; }
cpp() { grep -E '\.(cpp|h)$' || true; }
remember() { { listed; printf '%s\n' "$@"; } | cpp | sort -u > "$list.new" && mv "$list.new" "$list"; }

case "${1:-check}" in
  check)
    mapfile -t files < <(listed)
    # One run over all the files; each unformatted place is a line FILE:LINE:COL: error: ...
    mapfile -t bad < <("$tool" --dry-run --Werror "${files[@]}" 2>&1 |
                       sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
    if [ ${#bad[@]} -gt 0 ]; then
      echo "not formatted (make format, or $tool -i FILE):"
      printf '  %s\n' "${bad[@]}"
      exit 1
    fi
    echo "${#files[@]} files formatted"
    ;;
  fix)
    shift
    if [ $# -gt 0 ]; then
      files=("$@")
    else
      mapfile -t files < <({ listed; git diff --name-only main -- 2>/dev/null; } | cpp | sort -u |
                           while read -r f; do [ -f "$f" ] && echo "$f"; done)
    fi
    [ ${#files[@]} -eq 0 ] || "$tool" -i "${files[@]}"
    remember "${files[@]}"
    ;;
  all)
    mapfile -t files < <(git ls-files | cpp)
    "$tool" -i "${files[@]}"
    printf '%s\n' "${files[@]}" | sort > "$list"
    ;;
  *)
    echo "usage: format.sh check | fix [FILE...] | all" >&2
    exit 2
    ;;
esac
