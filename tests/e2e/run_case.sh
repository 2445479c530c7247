#!/usr/bin/env bash
# Runs one end-to-end case: the program in a scratch directory holding the
# case's given files, with the case's typed input on standard input. Passes
# when the console output matches byte for byte, the exit status matches, and
# the directory afterwards holds exactly the given files overlaid by the
# expected ones, less the removed ones.
#
# A case is a folder:
#   stdin    what the teacher types (absent: no input at all)
#   stdout   the whole expected console output
#   status   the expected exit status
#   given/   files in the directory before the run (optional)
#   expect/  files written or replaced by the run (optional)
#   removed  files of given/ that the run removes, one a line (optional)
#   args     the program's arguments, one a line (optional)
#   setup    shell lines run in the directory right before the program, in
#            the same shell, so that a limit set there holds for the run:
#            links, modes, ulimit (optional)
#   verify   shell lines run in the directory after the run; the case fails
#            when they fail: what a file comparison cannot see (optional)
#   stderr   the whole expected standard error (absent: it must be empty)
#   signal   INT, QUIT, HUP, TERM or KILL: the input comes on a pipe that
#            stays open, and once the program has read it all and waits at a
#            prompt, it gets this signal (optional)
#   during   shell lines run in the directory once the program has read all
#            of stdin and waits for more, as another program (or a second
#            run, $GRADEBOOK) would change the files meanwhile; then
#            stdin.after (when there is one) is typed, and the input ends
#            (tests/e2e/between_inputs.py; optional)
#   terminal the locale variables, NAME=VALUE a line (empty: none at all):
#            the program runs at a pseudo-terminal, and each line of stdin
#            is typed when it waits for input; stdout is what the terminal
#            showed, line ends and the line editor's echo included
#            (tests/e2e/type_at_terminal.py; optional)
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

failed=0
if ! cmp -s "$case_dir/stdout" "$scratch/stdout"; then
  echo "console output differs (expected, then actual; \$ marks a line end):"
  diff <(cat -A "$case_dir/stdout") <(cat -A "$scratch/stdout")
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
