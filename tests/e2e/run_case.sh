#!/usr/bin/env bash
# Runs one end-to-end case: the program in a scratch directory holding the
# case's given files, with the case's typed input on standard input. Passes
# when the console output matches byte for byte, the exit status matches, and
# the directory afterwards holds exactly the given files overlaid by the
# expected ones.
#
# A case is a folder:
#   stdin    what the teacher types (absent: no input at all)
#   stdout   the whole expected console output
#   status   the expected exit status
#   given/   files in the directory before the run (optional)
#   expect/  files written or replaced by the run (optional)
#
# Usage: run_case.sh PROGRAM CASE_DIR
set -u
program=$(realpath "$1")
case_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/run" "$scratch/wanted"
if [ -d "$case_dir/given" ]; then
  cp -a "$case_dir/given/." "$scratch/run/"
  cp -a "$case_dir/given/." "$scratch/wanted/"
fi
[ -d "$case_dir/expect" ] && cp -a "$case_dir/expect/." "$scratch/wanted/"
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"

(cd "$scratch/run" && exec timeout 10 "$program" <"$input" >"$scratch/stdout" 2>"$scratch/stderr")
status=$?

failed=0
if ! cmp -s "$case_dir/stdout" "$scratch/stdout"; then
  echo "console output differs (expected, then actual; \$ marks a line end):"
  diff <(cat -A "$case_dir/stdout") <(cat -A "$scratch/stdout")
  failed=1
fi
if [ -s "$scratch/stderr" ]; then
  echo "standard error is not empty:"
  cat "$scratch/stderr"
  failed=1
fi
wanted_status=$(cat "$case_dir/status")
if [ "$status" != "$wanted_status" ]; then
  echo "exit status $status, expected $wanted_status"
  failed=1
fi
if ! diff -r "$scratch/wanted" "$scratch/run" >"$scratch/files.diff"; then
  echo "files differ (expected, then actual):"
  cat "$scratch/files.diff"
  failed=1
fi
exit $failed
