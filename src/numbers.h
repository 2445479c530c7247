// Writing numbers. Every double the program shows or saves goes through
// writeNumber, which gives exactly the text of the stream's own << for a
// double but converts with std::to_chars, several times faster.
#ifndef NUMBERS_H
#define NUMBERS_H

#include <ostream>

// Writes value to out as out << value would: in the stream's notation
// (default or fixed) and precision, padded to its field width with its fill
// character on the side its adjustment says, and with the width reset to 0
// afterwards. Formats it does not cover (flags the program never sets) are
// left to <<. Returns out.
std::ostream &writeNumber(std::ostream &out, double value);

// Writes value to out exactly: the shortest text that reads back as the same
// double, as std::to_chars gives it without a precision. From 0.0001 up to
// 10^15 in magnitude, where every score a class can have lies, that text has
// no exponent (1234567, 0.0001, 88.888888); outside, it may (1e-05, 1e+20).
// The stream's notation, precision and width play no part. Returns out.
std::ostream &writeExactNumber(std::ostream &out, double value);

#endif
