#!/usr/bin/env bash
# A real spreadsheet between --csv and --import: LibreOffice (headless) reads
# the program's CSV, keeps it as an xlsx workbook, and writes it back as CSV
# twice: as it does in an English locale (commas, decimal points) and as it
# does in a German one (semicolons, decimal commas). Both must import to the
# same grade book as the score file that was exported, which holds commas,
# double quotes, accented UTF-8 names and names that look like formulas.
#
# Usage: round_trip.sh GRADEBOOK RESAVE
set -euo pipefail
program=$(realpath "$1")
resave=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

printf '%s\n' "3 3" "=1+1" "88.888888 1234567 7.5 " \
  'Zoë "Q" Müller, Jr' "1e-05 0.25 100 " "@SUM(A1)" "-0.5 92 81.25 " \
  "Exam, final" 'Quiz "1"' "-Bonus" >book.txt
"$resave" book.txt wanted.txt
"$program" --csv book.txt >book.csv

# convert PROFILE_LANGUAGE OUT_DIR FILTER FILE: one LibreOffice conversion in
# a profile of its own, made for the language given.
convert() {
  local language=$1 out=$2 filter=$3 file=$4
  shift 4
  LANG=$language LC_ALL=$language soffice -env:UserInstallation="file://$scratch/profile-$language" \
    --headless "$@" --convert-to "$filter" --outdir "$out" "$file" >"$scratch/soffice.log" 2>&1 ||
    { cat "$scratch/soffice.log"; exit 1; }
}

convert C.UTF-8 workbook xlsx book.csv --infilter=CSV:44,34,76,1
convert C.UTF-8 english 'csv:Text - txt - csv (StarCalc):44,34,76' workbook/book.xlsx
convert de_DE.UTF-8 german 'csv:Text - txt - csv (StarCalc):59,34,76' workbook/book.xlsx
grep -q ';' german/book.csv && grep -q '7,5' german/book.csv ||
  { echo "LibreOffice wrote no semicolons and decimal commas:"; cat german/book.csv; exit 1; }

for written in english german; do
  if ! "$program" --import "$written/book.csv" "$written.txt"; then
    echo "the CSV that LibreOffice wrote ($written) does not import:"
    cat "$written/book.csv"
    exit 1
  fi
  if ! cmp -s wanted.txt "$written.txt"; then
    echo "the grade book changed on its way through LibreOffice ($written):"
    diff wanted.txt "$written.txt" || true
    cat "$written/book.csv"
    exit 1
  fi
done
echo "spreadsheet round trip: the same grade book through LibreOffice, in English and German"
