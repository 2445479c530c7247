#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# the machine lacks: a C++ compiler, CMake, GoogleTest, Google Benchmark,
# libcsv, libedit, utf8proc, toml++ (its headers), lld (which lays out the
# code a session runs together), Python (which runs the
# end-to-end cases at a terminal or with a signal, and the checks of two runs
# on one file), strace (which slows the disk for two runs that save at once),
# acl and attr (the end-to-end cases of who may read a recovery file); with
# the argument "check", also what the checks need: clang with its sanitizers
# and libFuzzer, clang-tidy, clang-format, cppcheck, groff, e2fsprogs (ext2
# and ext4 images, chattr), LibreOffice Calc, Chromium, poppler, npm, GNU
# time (the peak memory of a save beside a long history) and valgrind (the
# instructions of a full session beside its floor), and axe-core from npm;
# with "bench", also what the benchmarks need: valgrind (which counts a
# session's instructions) and GNU time (its peak memory).
# Does nothing when all of them are there.
#
# Usage: install-deps.sh [check|bench]
set -eu

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v c++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
[ -f /usr/include/csv.h ] || missing+=(libcsv-dev)
[ -f /usr/include/histedit.h ] || missing+=(libedit-dev)
[ -f /usr/include/utf8proc.h ] || missing+=(libutf8proc-dev)
[ -f /usr/include/toml++/toml.h ] || missing+=(libtomlplusplus-dev)
command -v ld.lld >/dev/null 2>&1 || missing+=(lld)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v strace >/dev/null 2>&1 || missing+=(strace)
command -v setfacl >/dev/null 2>&1 || missing+=(acl)
command -v setfattr >/dev/null 2>&1 || missing+=(attr)
if [ "${1:-}" = check ]; then
  command -v clang++ >/dev/null 2>&1 || missing+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing+=(libclang-rt-dev)
  command -v clang-tidy >/dev/null 2>&1 || missing+=(clang-tidy)
  command -v clang-format >/dev/null 2>&1 || missing+=(clang-format)
  command -v cppcheck >/dev/null 2>&1 || missing+=(cppcheck)
  command -v groff >/dev/null 2>&1 || missing+=(groff-base)
  command -v mkfs.ext2 >/dev/null 2>&1 || missing+=(e2fsprogs)
  command -v soffice >/dev/null 2>&1 || missing+=(libreoffice-calc-nogui)
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  command -v pdftotext >/dev/null 2>&1 || missing+=(poppler-utils)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  command -v lintian >/dev/null 2>&1 || missing+=(lintian)
  command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
fi
if [ "${1:-}" = bench ]; then
  command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
  [ -x /usr/bin/time ] || missing+=(time)
fi

# axe-core, which checks the page's accessibility, comes from npm, into
# .tools/ beside the sources.
install_axe() {
  [ "${1:-}" = check ] || return 0
  [ -f .tools/node_modules/axe-core/axe.min.js ] && return 0
  echo "Installing axe-core from npm into .tools/ ..."
  npm install --prefix .tools --no-audit --no-fund --silent axe-core@4
}

cd "$(dirname "$0")/.."
if [ ${#missing[@]} -eq 0 ]; then
  install_axe "${1:-}"
  exit 0
fi

echo "Installing ${missing[*]} ..."
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Please install these Debian packages first: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
install_axe "${1:-}"
