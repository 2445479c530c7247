// Reading and writing numbers. Every double the program reads from the
// console or a score file, shows or saves goes through these: readNumber,
// which reads exactly what the stream's own >> for a double reads but
// converts with std::from_chars, several times faster; writeNumber, which
// gives exactly the text of the stream's own << for a double but converts
// with std::to_chars; and the exact, rounded and scientific texts that
// files and the page use.
#ifndef NUMBERS_H
#define NUMBERS_H

#include <istream>
#include <ostream>
#include <string>

// Reads a number from in as in >> *value would in the classic locale (every
// stream of the program's): the same characters taken (blanks first, then
// a sign, digits, a point, digits, an exponent, and nothing else: no hex,
// no inf nor nan), the same value, and the same state left: failbit when
// they are no number (*value then 0) or one beyond every double (*value
// then the largest double of its sign), eofbit when the input ended.
// Returns in.
std::istream &readNumber(std::istream &in, double *value);

// Writes value to out as out << value would: in the stream's notation
// (default or fixed) and precision, padded to its field width with its fill
// character on the side its adjustment says, and with the width reset to 0
// afterwards. Formats it does not cover (flags the program never sets) are
// left to <<. Returns out.
std::ostream &writeNumber(std::ostream &out, double value);

// Appends value to *text as writeNumber writes it to a stream of the
// default format (6 significant digits, no width), as a score file holds it.
void appendNumber(std::string *text, double value);

// Appends value to *text as writeNumber writes it to format set to width
// and right adjustment; format itself is left as it is.
void appendNumber(std::string *text, double value, const std::ostream &format, int width);

// Writes value to out exactly: the shortest text that reads back as the same
// double, as std::to_chars gives it without a precision. From 0.0001 up to
// 10^15 in magnitude, where every score a class can have lies, that text has
// no exponent (1234567, 0.0001, 88.888888); outside, it may (1e-05, 1e+20).
// The stream's notation, precision and width play no part. Returns out.
std::ostream &writeExactNumber(std::ostream &out, double value);

std::string exactNumberText(double value);

// Writes value rounded to significantDigits significant digits (1 to 17),
// then as writeExactNumber writes the double nearest to that: with 12
// digits, 92.40000000000001 as 92.4 and 123456789012345 as 123456789012000.
// A value that rounds beyond the largest double is written as infinity.
// The stream's notation, precision and width play no part. Returns out.
std::ostream &writeRoundedNumber(std::ostream &out, double value, int significantDigits);

// Writes value in scientific notation, its first digit before the point and
// at most decimals digits (0 to 17) after it, rounded as printf's %.*e
// rounds them; the mantissa without its trailing zeros (nor a point left
// bare) and the exponent without a plus sign or leading zeros: 1.2e-5, 1e20,
// -3.25e300, 0e0. Infinity and NaN are written as writeExactNumber writes
// them. The stream's notation, precision and width play no part. Returns out.
std::ostream &writeScientificNumber(std::ostream &out, double value, int decimals);

// ---- On our tables and pages ----

const int WIDEST_SHOWN_NUMBER = 12;

// Returns value, finite, as a table or a page shows it with decimals
// decimals (0 to 17): in fixed notation, as writeNumber writes it with a
// stream in fixed notation of that precision, or, where that would be wider
// than WIDEST_SHOWN_NUMBER characters, in scientific notation with as many
// decimals, as printf's %.*Le writes it (1.8e+308). A value beyond the
// range of a double (a percentage of points near 0) is shown too.
std::string shownNumber(long double value, int decimals);

// Returns value, finite, rounded to significantDigits significant digits as
// writeRoundedNumber writes it, or, where that would be wider than
// WIDEST_SHOWN_NUMBER characters (or the value is beyond every double, as a
// sum of points), in scientific notation with as many decimals as fit in
// that width.
std::string shownRoundedNumber(long double value, int significantDigits);

#endif
