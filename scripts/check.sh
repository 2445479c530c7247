#!/usr/bin/env bash
# Everything beyond the everyday tests, each step stopping the run on
# failure; docs/testing.md says what each step checks. Settings, from the
# environment: FUZZ_SECONDS (60), FUZZ_SEED (1), SESSIONS (4000),
# TYPED_SESSIONS (600), SESSION_SEED (1), SIGNAL_RUNS (300, on a pipe and as
# many at a terminal), GRADED_BOOKS (2000), GRADED_SEED (1).
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${FUZZ_SECONDS:-60}
fuzz_seed=${FUZZ_SEED:-1}
sessions=${SESSIONS:-4000}
typed_sessions=${TYPED_SESSIONS:-600}
signal_runs=${SIGNAL_RUNS:-300}
session_seed=${SESSION_SEED:-1}
graded_books=${GRADED_BOOKS:-2000}
graded_seed=${GRADED_SEED:-1}
jobs=$(nproc)
sources=(src/*.cpp src/*.h src/commands/*.cpp src/commands/*.h tests/unit/*.cpp tests/support/*.h tests/support/*.cpp tests/fuzz/*.cpp
  tests/faults/*.cpp bench/*.cpp)

step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# configure DIR COMPILER [CMAKE OPTIONS...]: configures and builds one tree.
configure() {
  local dir=$1 compiler=$2
  shift 2
  CXX=$compiler cmake -S . -B "$dir" --log-level=WARNING -DGRADEBOOK_WERROR=ON "$@"
  cmake --build "$dir" --parallel "$jobs"
}

step "builds with warnings as errors"
configure build-werror g++
configure build-asan clang++ -DGRADEBOOK_SANITIZE=ON

step "test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

# Some checks hold only for a user who may not do everything (a read-only
# file, a directory that takes no new file): as root, run the unit tests
# once more as nobody, from a copy that nobody may read.
if [ "$(id -u)" -eq 0 ]; then
  step "unit tests as an unprivileged user"
  copy=$(mktemp -d)
  install -m 0755 build-werror/tests/unit_tests "$copy/"
  chmod 0755 "$copy"
  (cd "$copy" && setpriv --reuid=nobody --regid=nogroup --clear-groups ./unit_tests --gtest_brief=1) ||
    { rm -rf "$copy"; exit 1; }
  rm -rf "$copy"
fi

step "random console sessions ($sessions, first seed $session_seed)"
python3 tests/random/sessions.py --program build-asan/gradebook \
  --resave build-asan/tests/resave --examples examples \
  --sessions "$sessions" --seed "$session_seed" --jobs "$jobs"

step "random grade books and grading files ($graded_books, first seed $graded_seed)"
python3 tests/grading/random_grades.py --program build-asan/gradebook \
  --books "$graded_books" --seed "$graded_seed" --jobs "$jobs"

# fuzz TARGET DICTIONARY SEEDS: runs one libFuzzer target from its seeds.
fuzz() {
  local target=$1 dictionary=$2 seeds=$3 corpus
  corpus=$(mktemp -d)
  build-fuzz/tests/"$target" -max_total_time="$fuzz_seconds" -seed="$fuzz_seed" -max_len=20000 \
    -dict="$dictionary" -artifact_prefix=build-fuzz/ -print_final_stats=1 \
    "$corpus" "$seeds" 2>build-fuzz/"$target".log ||
    { tail -n 60 build-fuzz/"$target".log; rm -rf "$corpus"; exit 1; }
  rm -rf "$corpus"
  grep -E '^(Done|stat::number_of_executed_units)' build-fuzz/"$target".log
}

step "fuzzing the score file loader for $fuzz_seconds seconds"
configure build-fuzz clang++ -DGRADEBOOK_SANITIZE=ON -DGRADEBOOK_FUZZ=ON
fuzz load_fuzzer tests/fuzz/scorefile.dict tests/fuzz/corpus

step "fuzzing the CSV reader for $fuzz_seconds seconds"
fuzz csv_fuzzer tests/fuzz/csv.dict tests/fuzz/csv_corpus

step "fuzzing the grading file reader for $fuzz_seconds seconds"
fuzz grading_fuzzer tests/fuzz/grading.dict tests/fuzz/grading_corpus

step "fuzzing the history reader for $fuzz_seconds seconds"
fuzz history_fuzzer tests/fuzz/history.dict tests/fuzz/history_corpus

step "fuzzing the undo and redo stacks for $fuzz_seconds seconds"
fuzz undostack_fuzzer tests/fuzz/history.dict tests/fuzz/undostack_corpus

step "fuzzing the grading file's edit for $fuzz_seconds seconds"
fuzz gradingedit_fuzzer tests/fuzz/grading.dict tests/fuzz/gradingedit_corpus

step "clang-tidy"
# One file a process, all cores at once.
if ! findings=$(printf '%s\n' src/*.cpp src/commands/*.cpp tests/unit/*.cpp tests/support/*.cpp |
  xargs -P "$jobs" -n 1 clang-tidy -p build-werror --quiet 2>&1); then
  echo "$findings"
  exit 1
fi

step "cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  --inline-suppr --quiet -I src src/

step "source layout"
clang-format --dry-run --Werror "${sources[@]}"

step "install and manual page"
prefix=$(mktemp -d)
cmake --install build-werror --prefix "$prefix" >/dev/null
test -x "$prefix/bin/gradebook"
test -f "$prefix/share/bash-completion/completions/gradebook"
test -f "$prefix/share/doc/gradebook/examples/class.txt"
warnings=$(zcat "$prefix/share/man/man1/gradebook.1.gz" | groff -man -ww -z 2>&1)
rm -rf "$prefix"
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi

step "the dialogue typed at a pseudo-terminal: line editing, then $typed_sessions random sessions"
python3 tests/terminal/line_editing.py build-asan/gradebook
python3 tests/terminal/typed_sessions.py --program build-asan/gradebook \
  --resave build-asan/tests/resave --examples examples \
  --sessions "$typed_sessions" --seed "$session_seed" --jobs "$jobs"

step "stop signals at random moments, and endless input"
python3 tests/signals/stop_signals.py build-asan/gradebook "$signal_runs"

step "the Debian package"
make package >/dev/null
version=$(sed -n 's/^project(gradebook VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# This version's package: an older one may still stand in build/.
deb=build/gradebook_${version}_$(dpkg --print-architecture).deb
lintian --fail-on error "$deb"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
shown=$("$unpacked/usr/bin/gradebook" --version)
# complete WORD...: what the package's completion offers for the last word.
complete_words() {
  (cd "$unpacked/usr/share/doc/gradebook" && bash --norc --noprofile -c \
    'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _gradebook
     echo "${COMPREPLY[*]}"' \
    completion "$unpacked/usr/share/bash-completion/completions/gradebook" "$@")
}
option=$(complete_words gradebook --rep)
file=$(complete_words gradebook --report cop)
example=$unpacked/usr/share/doc/gradebook/examples/class.txt
example_report=$("$unpacked/usr/bin/gradebook" --report "$example" | head -n 1) || true
rm -rf "$unpacked"
if [ "$shown" != "gradebook $version" ] || [ "$option" != "--report" ] || [ "$file" != "copyright" ]; then
  echo "the unpacked package says '$shown' (wanted 'gradebook $version'); it completes"
  echo "'gradebook --rep' to '$option' (wanted '--report') and 'gradebook --report cop'"
  echo "to '$file' (wanted 'copyright', the file there)"
  exit 1
fi
if [ "$example_report" != "There are 5 students with 4 scores." ]; then
  echo "the package's example class does not open: '$example_report'"
  exit 1
fi
echo "$deb: lintian finds no error; its copy says '$shown'; it completes options and file names;"
echo "its example class opens"

step "every save with its system calls made to fail"
python3 tests/faults/save_faults.py --program build-werror/gradebook \
  --shim build-werror/tests/libshort_writes.so --jobs "$jobs"

step "saves against real short writes, file systems without reserved space, and ACLs"
python3 tests/faults/real_writes.py --program build-werror/gradebook

step "a real spreadsheet between --csv and --import"
bash tests/spreadsheet/round_trip.sh build-werror/gradebook build-werror/tests/resave

step "Canvas and Moodle: an export through --import and back, read by Python's csv module"
python3 tests/platforms/check_platforms.py build-asan/gradebook

step "the printable page in headless Chromium"
bash scripts/example-page.sh check build-werror/gradebook
python3 tests/page/check_pages.py build-werror/gradebook examples/class.txt \
  .tools/node_modules/axe-core/axe.min.js
python3 tests/page/check_progress.py build-werror/gradebook .tools/node_modules/axe-core/axe.min.js

step "a full session beside its floor, and a save, --undo, --redo and --history beside a history of 1 k and of 1 M rows"
# Instructions (callgrind's count) and peak memory (each run held to one
# processor), both the same run after run, as multiples of the floor's are
# held under bounds a little above what the program reaches now, so that a
# change that makes a session dearer fails here; wall time is shown only,
# as this machine is shared and fsync's time is the disk's.
python3 bench/session.py --most-instructions 2.8 --most-memory 1.23 \
  build-werror/gradebook build-werror/bench/session_floor
python3 bench/history.py build-werror/gradebook

step "all checks passed"
