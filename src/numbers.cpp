// Writing numbers with std::to_chars, as the stream's << would write them.
// The fast exact paths below are what makes it quicker than <<: make bench
// measures the helper against << and against plain std::to_chars, side by
// side in one run.
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

// The largest precision converted here; beyond it << takes over. A fixed
// number of that precision fits the buffer whatever its magnitude.
const std::streamsize MAX_PRECISION = 40;
const int NUMBER_BUFFER_SIZE = 400;
// Room for fill characters before and after the number, so that most
// numbers go out padded in one write.
const std::streamsize PADDING_ROOM = 32;

// Writes count copies of fill to buffer; returns false when it took fewer.
static bool writePadding(std::streambuf *buffer, char fill, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; i++)
        if (buffer->sputc(fill) == std::char_traits<char>::eof())
            return false;
    return true;
}

// ---- Fast exact conversions ----
//
// Each returns the end of the text it wrote at text, or nullptr when the
// value is not one it can convert exactly; the exact std::to_chars with the
// precision then does the work. [text, text + 64) must be free.

// Writes value rounded to decimals digits after the point, as printf's %.*f
// does, when value * 10^decimals is below 2^52: the product and its exact
// rounding error (from fma) then tell exactly on which side of a halfway
// point the exact value lies, and an exact tie goes to the even digit.
static char *writeScaled(char *text, double value, int decimals)
{
    const double LARGEST_SCALED = 4503599627370496.0; // 2^52
    const double SMALLEST_MAGNITUDE = 1e-290;         // the rounding error stays exact above it
    static const double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double magnitude = std::fabs(value);
    if (decimals < 0 || decimals > 15 || !(magnitude < LARGEST_SCALED) ||
        (magnitude != 0 && magnitude < SMALLEST_MAGNITUDE))
        return nullptr;
    double power = powersOfTen[decimals];
    double scaled = magnitude * power;
    if (!(scaled < LARGEST_SCALED))
        return nullptr;
    double error = std::fma(magnitude, power, -scaled); // magnitude * power == scaled + error
    double whole = std::floor(scaled);
    double beyondHalf = (scaled - (whole + 0.5)) + error;
    bool roundUp = beyondHalf > 0 || (beyondHalf == 0 && std::fmod(whole, 2.0) != 0);
    auto rounded = static_cast<unsigned long long>(whole) + (roundUp ? 1 : 0);

    char digits[24];
    char *digitsEnd = std::to_chars(digits, digits + sizeof digits, rounded).ptr;
    int count = static_cast<int>(digitsEnd - digits);
    char *out = text;
    if (std::signbit(value))
        *out++ = '-';
    int wholeDigits = count - decimals;
    if (wholeDigits <= 0)
        *out++ = '0';
    for (int digit = 0; digit < wholeDigits; digit++)
        *out++ = digits[digit];
    if (decimals > 0) {
        *out++ = '.';
        for (int zero = wholeDigits; zero < 0; zero++)
            *out++ = '0';
        for (int digit = wholeDigits < 0 ? 0 : wholeDigits; digit < count; digit++)
            *out++ = digits[digit];
    }
    return out;
}

// Returns the decimal exponent of magnitude (the power of ten of its first
// digit) for magnitudes from 0.0001 up to 10^15, or a number below -4 for a
// smaller one. The doubles nearest to 0.1, 0.01, 0.001 and 0.0001 all lie just
// above those numbers, so comparing with them classifies every double right.
static int decimalExponent(double magnitude)
{
    if (magnitude < 1.0) {
        static const double fractions[] = {1e-1, 1e-2, 1e-3, 1e-4};
        int exponent = -1;
        for (double fraction : fractions) {
            if (magnitude >= fraction)
                return exponent;
            exponent--;
        }
        return exponent;
    }
    int exponent = 0;
    for (double power = 10.0; magnitude >= power && exponent < 15; power *= 10.0)
        exponent++;
    return exponent;
}

// Writes value with precision significant digits, as printf's %.*g does, for
// zero and for magnitudes from 0.0001 below 10^15 whose text has no exponent:
// the fixed text with as many decimals as the digits before them leave, less
// its trailing zeros.
static char *writeGeneral(char *text, double value, int precision)
{
    if (precision == 0)
        precision = 1;
    double magnitude = std::fabs(value);
    char *out = text;
    if (magnitude == 0) {
        if (std::signbit(value))
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    if (!(magnitude < 1e15))
        return nullptr;
    int exponent = decimalExponent(magnitude);
    if (exponent < -4 || exponent >= precision)
        return nullptr; // the exponent form
    char *end = writeScaled(text, value, precision - 1 - exponent);
    if (end == nullptr)
        return nullptr;
    int significant = 0;
    bool leading = true;
    for (const char *c = text; c < end; c++) {
        if (*c < '0' || *c > '9' || (leading && *c == '0'))
            continue;
        leading = false;
        significant++;
    }
    if (significant > precision)
        return nullptr; // rounded up to a new first digit: the exponent may change
    char *point = std::find(text, end, '.');
    if (point != end) {
        while (end[-1] == '0')
            end--;
        if (end[-1] == '.')
            end--;
    }
    return end;
}

// ---- Writing a number ----

std::ostream &writeNumber(std::ostream &out, double value)
{
    const std::ios_base::fmtflags flags = out.flags();
    const std::ios_base::fmtflags notation = flags & std::ios_base::floatfield;
    const std::ios_base::fmtflags adjustment = flags & std::ios_base::adjustfield;
    const std::ios_base::fmtflags unsupported =
        std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase;
    const std::streamsize precision = out.precision();
    if ((flags & unsupported) != 0 || (notation != 0 && notation != std::ios_base::fixed) ||
        adjustment == std::ios_base::internal || precision < 0 || precision > MAX_PRECISION)
        return out << value;

    std::ostream::sentry ready(out);
    if (!ready)
        return out;
    char buffer[PADDING_ROOM + NUMBER_BUFFER_SIZE + PADDING_ROOM];
    char *text = buffer + PADDING_ROOM;
    char *textEnd = text + NUMBER_BUFFER_SIZE;
    const int digits = static_cast<int>(precision);
    char *converted =
        notation == 0 ? writeGeneral(text, value, digits) : writeScaled(text, value, digits);
    if (converted == nullptr) {
        std::to_chars_result exact =
            notation == std::ios_base::fixed
                ? std::to_chars(text, textEnd, value, std::chars_format::fixed, digits)
                : std::to_chars(text, textEnd, value, std::chars_format::general, digits);
        if (exact.ec != std::errc())
            return out << value;
        converted = exact.ptr;
    }

    std::streamsize length = converted - text;
    std::streamsize padding = out.width() > length ? out.width() - length : 0;
    const bool padAfter = adjustment == std::ios_base::left;
    const char fill = out.fill();
    if (padding <= PADDING_ROOM) {
        if (padAfter)
            std::memset(text + length, fill, static_cast<size_t>(padding));
        else
            text = static_cast<char *>(
                std::memset(text - padding, fill, static_cast<size_t>(padding)));
        length += padding;
        padding = 0;
    }
    std::streambuf *stream = out.rdbuf();
    bool written = (padAfter || writePadding(stream, fill, padding)) &&
                   stream->sputn(text, length) == length &&
                   (!padAfter || writePadding(stream, fill, padding));
    out.width(0);
    if (!written)
        out.setstate(std::ios_base::badbit);
    return out;
}

// ---- Exact numbers ----

std::ostream &writeExactNumber(std::ostream &out, double value)
{
    const double SMALLEST_PLAIN = 1e-4;
    const double LARGEST_PLAIN = 1e15;
    char text[64];
    double magnitude = std::fabs(value);
    bool plain = magnitude == 0 || (magnitude >= SMALLEST_PLAIN && magnitude < LARGEST_PLAIN);
    std::to_chars_result result =
        plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, value);
    return out.write(text, result.ptr - text);
}

// ---- Rounded numbers ----

std::ostream &writeRoundedNumber(std::ostream &out, double value, int significantDigits)
{
    if (!std::isfinite(value))
        return writeExactNumber(out, value);
    const int MOST_DIGITS = 17;
    int digits = std::max(1, std::min(MOST_DIGITS, significantDigits));
    char text[64];
    char *end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1)
            .ptr;
    double rounded = 0;
    if (std::from_chars(text, end, rounded).ec == std::errc::result_out_of_range)
        rounded = std::copysign(std::numeric_limits<double>::infinity(), value);
    return writeExactNumber(out, rounded);
}

// ---- Scientific numbers ----

std::ostream &writeScientificNumber(std::ostream &out, double value, int decimals)
{
    if (!std::isfinite(value))
        return writeExactNumber(out, value);
    const int MOST_DECIMALS = 17;
    char text[64];
    char *end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                              std::max(0, std::min(MOST_DECIMALS, decimals)))
                    .ptr;
    char *mark = std::find(text, end, 'e');
    char *mantissaEnd = mark;
    if (std::find(text, mark, '.') != mark) {
        while (mantissaEnd[-1] == '0')
            mantissaEnd--;
        if (mantissaEnd[-1] == '.')
            mantissaEnd--;
    }
    out.write(text, mantissaEnd - text).put('e');
    const char *exponent = mark + 1;
    if (*exponent == '-')
        out.put('-');
    exponent++; // the sign, which to_chars always writes
    while (*exponent == '0' && exponent + 1 < end)
        exponent++;
    return out.write(exponent, end - exponent);
}

// ---- On our tables and pages ----

// Returns value in scientific notation with decimals decimals, as printf's
// %.*Le writes it.
static std::string scientificText(long double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*Le", decimals, value);
    return text;
}

std::string shownNumber(long double value, int decimals)
{
    const int MOST_DECIMALS = 17;
    decimals = std::max(0, std::min(MOST_DECIMALS, decimals));
    if (std::fabs(value) <= std::numeric_limits<double>::max()) {
        char text[NUMBER_BUFFER_SIZE];
        const auto near = static_cast<double>(value);
        char *end = writeScaled(text, near, decimals);
        if (end == nullptr)
            end = std::to_chars(text, text + sizeof text, near, std::chars_format::fixed, decimals)
                      .ptr;
        if (end - text <= WIDEST_SHOWN_NUMBER)
            return std::string(text, end);
    }
    return scientificText(value, decimals);
}

std::string shownRoundedNumber(long double value, int significantDigits)
{
    std::string text(WIDEST_SHOWN_NUMBER + 1, ' ');
    if (std::fabs(value) <= std::numeric_limits<double>::max()) {
        // One stream for every number shown, none built per number: the
        // rounded text depends on none of its settings.
        static std::ostringstream rounded;
        rounded.str("");
        writeRoundedNumber(rounded, static_cast<double>(value), significantDigits);
        text = rounded.str();
    }
    for (int decimals = significantDigits - 1;
         static_cast<int>(text.size()) > WIDEST_SHOWN_NUMBER && decimals >= 0; decimals--) {
        text = scientificText(value, decimals);
        // Without the zeros that end its mantissa, as a rounded number is written.
        const size_t mark = text.find('e');
        size_t end = mark;
        if (text.find('.') < mark) {
            while (text[end - 1] == '0')
                end--;
            if (text[end - 1] == '.')
                end--;
        }
        text.erase(end, mark - end);
    }
    return text;
}
