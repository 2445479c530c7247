#!/usr/bin/env bash
# Writes a case's stdout, stderr (when not empty), status, expect/ and
# removed (when the run removed a given file) from what the program does
# now, for a case folder that has its stdin, given/ files, args and setup.
# Read what it wrote before committing it: a recorded case is only as right
# as the check by eye.
#
# Usage: record_case.sh PROGRAM CASE_DIR
set -u
program=$(realpath "$1")
case_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "$0")/run_program.sh"
mkdir "$scratch/run"
run_program "$program" "$case_dir" "$scratch/run" "$case_dir/stdout" "$scratch/stderr"
echo "$program_status" >"$case_dir/status"
rm -f "$case_dir/stderr"
[ -s "$scratch/stderr" ] && cp "$scratch/stderr" "$case_dir/stderr"

rm -rf "$case_dir/expect" "$case_dir/removed"
(cd "$scratch/run" && find . -type f) | while read -r file; do
  if [ ! -f "$case_dir/given/$file" ] || ! cmp -s "$case_dir/given/$file" "$scratch/run/$file"; then
    mkdir -p "$(dirname "$case_dir/expect/$file")"
    cp "$scratch/run/$file" "$case_dir/expect/$file"
  fi
done
if [ -d "$case_dir/given" ]; then
  (cd "$case_dir/given" && find . -type f) | sort | while read -r file; do
    [ -e "$scratch/run/$file" ] || echo "${file#./}" >>"$case_dir/removed"
  done
fi
