#!/usr/bin/env bash
# The printable page of examples/class.txt in headless Chromium (found on
# PATH, or named by CHROMIUM):
#   check    opens it and checks that it renders: a screenshot that is not
#            blank, and a DOM that holds the table with every student and a
#            chart for every column and for the students' averages; then
#            prints it with the README's own two commands, as a teacher
#            types them (with --no-sandbox as root), to a PDF that holds
#            every student;
#   picture  makes docs/class-page.png, the picture the README shows.
#
# Usage: example-page.sh check|picture PROGRAM
set -euo pipefail
cd "$(dirname "$0")/.."
mode=$1
program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_chromium ARGUMENTS...: Chromium headless with a new empty profile,
# quiet on a closed network.
run_chromium() {
  local browser=${CHROMIUM:-} flags=()
  [ -n "$browser" ] || browser=$(command -v chromium || command -v chromium-browser || true)
  if [ -z "$browser" ]; then
    echo "chromium not found: install Debian's chromium, or set CHROMIUM" >&2
    return 1
  fi
  # Chromium refuses to start as root with its sandbox on; users are not root.
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  rm -rf "$work/profile"
  "$browser" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --hide-scrollbars --user-data-dir="$work/profile" "${flags[@]}" "$@" 2>"$work/chromium.log" ||
    { cat "$work/chromium.log" >&2; return 1; }
}

# Runs the README's commands that make the page and print it, in a copy of
# the example's folder, with a home of its own for Chromium's profile, and
# checks that the PDF holds every student of the example.
print_as_the_readme_says() {
  local commands
  commands=$(sed -n -e 's/^    \(gradebook --html .*\)$/\1/p' \
    -e 's/^    \(chromium --headless .*\)$/\1/p' README.md)
  if [ "$(printf '%s\n' "$commands" | wc -l)" -ne 2 ]; then
    echo "the README does not show its two commands that print the page" >&2
    return 1
  fi
  [ "$(id -u)" -eq 0 ] && commands=${commands/chromium /chromium --no-sandbox }
  mkdir -p "$work/print/examples" "$work/print-home"
  cp examples/class.txt "$work/print/examples/"
  (cd "$work/print" && export HOME="$work/print-home" &&
    gradebook() { "$program" "$@"; } && eval "$commands") >"$work/print.log" 2>&1 ||
    { cat "$work/print.log" >&2; return 1; }
  local text missing=()
  text=$(pdftotext "$work/print/class.pdf" -)
  while IFS= read -r name; do
    [[ $text == *"$name"* ]] || missing+=("$name")
  done < <(sed -n '2~2p' examples/class.txt | head -n "$(cut -d' ' -f1 examples/class.txt | head -n 1)")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "the PDF the README's commands print lacks: ${missing[*]}" >&2
    return 1
  fi
  echo "the README's commands print the page: every student is in class.pdf"
}

"$program" --html examples/class.txt >"$work/class.html"
case $mode in
check)
  run_chromium --window-size=1200,1400 --screenshot="$work/shot.png" "file://$work/class.html"
  run_chromium --dump-dom "file://$work/class.html" >"$work/dom.html"
  python3 tests/page/check_page.py "$work/shot.png" "$work/dom.html" examples/class.txt
  print_as_the_readme_says
  ;;
picture)
  mkdir -p docs
  run_chromium --window-size=1000,800 --screenshot="$PWD/docs/class-page.png" \
    "file://$work/class.html"
  ;;
*)
  echo "usage: example-page.sh check|picture PROGRAM" >&2
  exit 2
  ;;
esac
