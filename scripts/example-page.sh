#!/usr/bin/env bash
# The printable page of examples/class.txt in headless Chromium (found on
# PATH, or named by CHROMIUM):
#   check    opens it and checks that it renders: a screenshot that is not
#            blank, and a DOM that holds the table with every student and a
#            chart for every column and for the students' averages;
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

"$program" --html examples/class.txt >"$work/class.html"
case $mode in
check)
  run_chromium --window-size=1200,1400 --screenshot="$work/shot.png" "file://$work/class.html"
  run_chromium --dump-dom "file://$work/class.html" >"$work/dom.html"
  python3 tests/page/check_page.py "$work/shot.png" "$work/dom.html" examples/class.txt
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
