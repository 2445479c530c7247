#!/usr/bin/env bash
# Writes a case's stdout, status and expect/ from what the program does now,
# for a case folder that has its stdin and given/ files. Read what it wrote
# before committing it: a recorded case is only as right as the check by eye.
#
# Usage: record_case.sh PROGRAM CASE_DIR
set -u
program=$(realpath "$1")
case_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/run"
[ -d "$case_dir/given" ] && cp -a "$case_dir/given/." "$scratch/run/"
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
(cd "$scratch/run" && exec timeout 10 "$program" <"$input" >"$case_dir/stdout")
echo $? >"$case_dir/status"

rm -rf "$case_dir/expect"
(cd "$scratch/run" && find . -type f) | while read -r file; do
  if [ ! -f "$case_dir/given/$file" ] || ! cmp -s "$case_dir/given/$file" "$scratch/run/$file"; then
    mkdir -p "$(dirname "$case_dir/expect/$file")"
    cp "$scratch/run/$file" "$case_dir/expect/$file"
  fi
done
