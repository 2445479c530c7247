# Sourced by run_case.sh and record_case.sh: runs the program the way a case
# says, in a scratch directory, and leaves its output in files.
#
# run_program PROGRAM CASE_DIR RUN_DIR OUT ERR: copies the case's given/
# files into RUN_DIR, runs PROGRAM there with the case's args, setup and
# stdin, writes its standard output to OUT and its standard error to ERR,
# and sets program_status to its exit status; the histories it leaves name
# RUN_DIR as @RUN@.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

run_program() {
  local program=$1 case_dir=$2 run_dir=$3 out=$4 err=$5
  [ -d "$case_dir/given" ] && cp -a "$case_dir/given/." "$run_dir/"
  local input=/dev/null setup=/dev/null args=()
  [ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
  [ -f "$case_dir/setup" ] && setup="$case_dir/setup"
  [ -f "$case_dir/args" ] && mapfile -t args <"$case_dir/args"
  # The output goes through a pipe, so that a file-size limit set by setup
  # holds for the files the program writes but not for its console output.
  local runner=(timeout 10)
  [ -f "$case_dir/signal" ] &&
    runner=(python3 "$e2e_dir/send_signal.py" "$(cat "$case_dir/signal")" "$input")
  [ -f "$case_dir/terminal" ] &&
    runner=(python3 "$e2e_dir/type_at_terminal.py" "$case_dir/terminal" "$input")
  local after=/dev/null
  [ -f "$case_dir/stdin.after" ] && after="$case_dir/stdin.after"
  [ -f "$case_dir/during" ] &&
    runner=(python3 "$e2e_dir/between_inputs.py" "$case_dir/during" "$input" "$after")
  (cd "$run_dir" && source "$setup" &&
    exec "${runner[@]}" "$program" "${args[@]}" <"$input" 2>"$err") | cat >"$out"
  program_status=${PIPESTATUS[0]}
  # A copy row of a history names the file copied by its whole path, which
  # holds the scratch directory: written @RUN@ there, so that it compares.
  local place
  place=$(realpath "$run_dir")
  find "$run_dir" -name '*.history.csv' -type f -exec sed -i "s|$place/|@RUN@/|g" {} +
}
