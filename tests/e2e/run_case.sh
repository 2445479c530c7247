#!/usr/bin/env bash
# Runs one end-to-end case: the program in a scratch directory holding the
# case's given files, with the case's typed input on standard input. Passes
# when the console output matches byte for byte, the exit status matches, and
# the directory afterwards holds exactly the given files overlaid by the
# expected ones, less the removed ones. What a case's folder holds (stdin,
# stdout, status, given/, expect/, removed, args, setup, verify, stderr,
# signal, during, terminal): docs/testing.md.
#
# Usage: run_case.sh PROGRAM CASE_DIR
set -u
program=$(realpath "$1")
case_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source "$(dirname "$0")/run_program.sh"
mkdir "$scratch/run" "$scratch/wanted"
[ -d "$case_dir/given" ] && cp -a "$case_dir/given/." "$scratch/wanted/"
[ -d "$case_dir/expect" ] && cp -a "$case_dir/expect/." "$scratch/wanted/"
if [ -f "$case_dir/removed" ]; then
  while read -r file; do rm -f "$scratch/wanted/$file"; done <"$case_dir/removed"
fi
run_program "$program" "$case_dir" "$scratch/run" "$scratch/stdout" "$scratch/stderr"
status=$program_status

version=$(sed -n 's/^project(gradebook VERSION \([0-9.]*\).*/\1/p' "$e2e_dir/../../CMakeLists.txt")
expected_stdout=$case_dir/stdout
if grep -q '@VERSION@' "$expected_stdout"; then
  expected_stdout=$scratch/expected_stdout
  LC_ALL=C sed "s/@VERSION@/$version/g" "$case_dir/stdout" >"$expected_stdout"
fi

failed=0
if ! cmp -s "$expected_stdout" "$scratch/stdout"; then
  echo "console output differs (expected, then actual; \$ marks a line end):"
  diff <(cat -A "$expected_stdout") <(cat -A "$scratch/stdout")
  failed=1
fi
if [ -f "$case_dir/stderr" ]; then
  if ! cmp -s "$case_dir/stderr" "$scratch/stderr"; then
    echo "standard error differs (expected, then actual):"
    diff <(cat -A "$case_dir/stderr") <(cat -A "$scratch/stderr")
    failed=1
  fi
elif [ -s "$scratch/stderr" ]; then
  echo "standard error is not empty:"
  cat "$scratch/stderr"
  failed=1
fi
if [ -f "$case_dir/verify" ] && ! (cd "$scratch/run" && source "$case_dir/verify"); then
  echo "the checks of verify failed"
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
