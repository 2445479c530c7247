// Reading numbers with std::from_chars as the stream's >> would read them,
// and writing them with std::to_chars as its << would write them. The fast
// exact paths below are what makes it quicker than <<: make bench measures
// the helper against << and against plain std::to_chars, side by side in
// one run.
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale.h>
#include <sstream>

// ---- Reading a number ----

// The characters of a number as the stream gathers them before it converts
// them: most fit the array; a longer one goes on in the string.
struct GatheredNumber {
    char shortText[64];
    size_t length = 0;
    std::string longText;
};

static void gatherLong(GatheredNumber *number, char character)
{
    if (number->longText.empty())
        number->longText.assign(number->shortText, number->length);
    number->longText += character;
}

static inline void gather(GatheredNumber *number, char character)
{
    if (number->length < sizeof number->shortText - 1)
        number->shortText[number->length++] = character;
    else
        gatherLong(number, character);
}

// Converts text as the stream converts what it gathered: with strtod in the
// C locale, a text that is not all one number read as 0 and failed, and an
// infinity (a number beyond every double) as the largest double, failed.
static bool convertAsStream(const char *text, double *value)
{
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    char *end = nullptr;
    *value = strtod_l(text, &end, classic);
    if (end == text || *end != '\0') {
        *value = 0;
        return false;
    }
    if (std::isinf(*value)) {
        *value = std::copysign(std::numeric_limits<double>::max(), *value);
        return false;
    }
    return true;
}

// Converts the gathered number: std::from_chars, which rounds as strtod
// does, wherever it reads the whole text to a double in range; strtod for
// the rest (a text that is no number, one out of range).
static bool convertGathered(GatheredNumber *number, double *value)
{
    if (!number->longText.empty())
        return convertAsStream(number->longText.c_str(), value);
    char *text = number->shortText;
    char *end = text + number->length;
    *end = '\0';
    const char *from = text + (number->length > 0 && text[0] == '+' ? 1 : 0);
    std::from_chars_result read = std::from_chars(from, end, *value);
    if (read.ec == std::errc() && read.ptr == end)
        return true;
    return convertAsStream(text, value);
}

// The most digits a number may have for the quick conversion: below 10^15,
// every such whole number is a double exactly, as is every power of ten
// up to 10^15.
const int MOST_QUICK_DIGITS = 15;
static const double quickPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// True for the blanks the classic locale's ctype sees as space.
static bool isClassicSpace(int character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

std::istream &readNumber(std::istream &in, double *value)
{
    using traits = std::char_traits<char>;
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return in;
    }
    if (in.tie() != nullptr)
        in.tie()->flush();
    std::streambuf *input = in.rdbuf();
    int c = input->sgetc();
    if ((in.flags() & std::ios::skipws) != 0)
        while (c != traits::eof() && isClassicSpace(c))
            c = input->snextc();
    if (c == traits::eof()) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return in;
    }
    // What the stream takes, in its order: a sign, leading zeros kept as
    // one, then digits, one point and an exponent (after a digit) with its
    // sign, up to the first character that fits none of them.
    GatheredNumber number;
    if (c == '+' || c == '-') {
        gather(&number, static_cast<char>(c));
        c = input->snextc();
    }
    bool mantissa = false;
    while (c == '0') {
        if (!mantissa)
            gather(&number, '0');
        mantissa = true;
        c = input->snextc();
    }
    bool point = false;
    bool exponent = false;
    // The digits as a whole number and how many of them follow the point,
    // for the quick conversion below.
    unsigned long long digitsValue = 0;
    int digits = mantissa ? 1 : 0;
    int decimals = 0;
    while (c != traits::eof()) {
        if (c >= '0' && c <= '9') {
            gather(&number, static_cast<char>(c));
            mantissa = true;
            if (!exponent && digits < MOST_QUICK_DIGITS + 1) {
                digitsValue = digitsValue * 10 + static_cast<unsigned>(c - '0');
                digits++;
                decimals += point ? 1 : 0;
            }
        } else if (c == '.' && !point && !exponent) {
            gather(&number, '.');
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            gather(&number, 'e');
            exponent = true;
            c = input->snextc();
            if (c == traits::eof())
                break;
            if (c != '+' && c != '-')
                continue;
            gather(&number, static_cast<char>(c));
        } else {
            break;
        }
        c = input->snextc();
    }
    bool converted = false;
    if (!exponent && digits > 0 && digits <= MOST_QUICK_DIGITS) {
        // Both exact doubles, so their quotient is rounded once, as strtod rounds.
        double quotient = static_cast<double>(digitsValue) / quickPowersOfTen[decimals];
        *value = number.shortText[0] == '-' ? -quotient : quotient;
        converted = true;
    } else {
        converted = convertGathered(&number, value);
    }
    std::ios::iostate state = converted ? std::ios::goodbit : std::ios::failbit;
    if (c == traits::eof())
        state |= std::ios::eofbit;
    in.setstate(state);
    return in;
}

// The largest precision converted here; beyond it << takes over. A fixed
// number of that precision fits the buffer whatever its magnitude.
const std::streamsize MAX_PRECISION = 40;
const int NUMBER_BUFFER_SIZE = 400;
// Room for fill characters before and after the number, so that most
// numbers go out padded in one write.
const std::streamsize PADDING_ROOM = 32;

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

// Writes value with precision significant digits (1 to 15), as printf's
// %.*g does, when its magnitude is from 0.0001 below 10^15 and, for some k,
// magnitude * 10^k is exactly a whole number N below 10^precision, as most
// scores are (52.4 * 10 is 524). The exact magnitude * 10^k is then within
// N * 2^-53 of N, far closer than half of the last digit that precision
// keeps, so N's digits, with the point k places from their end and the
// zeros that end its decimals taken off, are the text.
static char *writeShortGeneral(char *text, double value, int precision)
{
    static const double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const int MOST_DECIMALS = 15;
    double magnitude = std::fabs(value);
    if (precision < 1 || precision > MOST_DECIMALS || !(magnitude >= 1e-4) || !(magnitude < 1e15))
        return nullptr;
    const double limit = powersOfTen[precision];
    for (int decimals = 0; decimals <= MOST_DECIMALS; decimals++) {
        double scaled = magnitude * powersOfTen[decimals];
        if (!(scaled < limit))
            return nullptr;
        auto whole = static_cast<unsigned long long>(scaled);
        if (static_cast<double>(whole) != scaled)
            continue;
        char digits[24];
        char *digitsEnd = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        int count = static_cast<int>(digitsEnd - digits);
        char *out = text;
        if (std::signbit(value))
            *out++ = '-';
        int wholeDigits = count - decimals;
        if (wholeDigits <= 0)
            *out++ = '0';
        for (int digit = 0; digit < wholeDigits; digit++)
            *out++ = digits[digit];
        if (decimals == 0)
            return out;
        *out++ = '.';
        for (int zero = wholeDigits; zero < 0; zero++)
            *out++ = '0';
        for (int digit = wholeDigits < 0 ? 0 : wholeDigits; digit < count; digit++)
            *out++ = digits[digit];
        while (out[-1] == '0')
            out--;
        if (out[-1] == '.')
            out--;
        return out;
    }
    return nullptr;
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
    char *shortText = writeShortGeneral(text, value, precision);
    if (shortText != nullptr)
        return shortText;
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

// True when the helper converts for a stream of format's flags and
// precision; the rest is left to <<.
static bool convertsFor(const std::ios_base &format)
{
    const std::ios_base::fmtflags flags = format.flags();
    const std::ios_base::fmtflags notation = flags & std::ios_base::floatfield;
    const std::ios_base::fmtflags unsupported =
        std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase;
    const std::streamsize precision = format.precision();
    return (flags & unsupported) == 0 && (notation == 0 || notation == std::ios_base::fixed) &&
           (flags & std::ios_base::adjustfield) != std::ios_base::internal && precision >= 0 &&
           precision <= MAX_PRECISION;
}

// Converts value into [text, text + NUMBER_BUFFER_SIZE) as << does for a
// stream of format's notation and precision, which convertsFor takes;
// returns the end, or nullptr when to_chars found no room.
static char *convertFor(const std::ios_base &format, double value, char *text)
{
    const bool fixed = (format.flags() & std::ios_base::floatfield) == std::ios_base::fixed;
    const int digits = static_cast<int>(format.precision());
    char *converted = fixed ? writeScaled(text, value, digits) : writeGeneral(text, value, digits);
    if (converted != nullptr)
        return converted;
    std::to_chars_result exact =
        std::to_chars(text, text + NUMBER_BUFFER_SIZE, value,
                      fixed ? std::chars_format::fixed : std::chars_format::general, digits);
    return exact.ec == std::errc() ? exact.ptr : nullptr;
}

void appendNumber(std::string *text, double value, const std::ostream &format, int width)
{
    char buffer[NUMBER_BUFFER_SIZE];
    char *converted = convertsFor(format) ? convertFor(format, value, buffer) : nullptr;
    if (converted == nullptr) {
        std::ostringstream out;
        out.copyfmt(format);
        out << std::right << std::setw(width) << value;
        *text += out.str();
        return;
    }
    auto length = static_cast<int>(converted - buffer);
    if (width > length)
        text->append(static_cast<size_t>(width - length), format.fill());
    text->append(buffer, static_cast<size_t>(length));
}

std::ostream &writeNumber(std::ostream &out, double value)
{
    const std::ios_base::fmtflags adjustment = out.flags() & std::ios_base::adjustfield;
    if (!convertsFor(out))
        return out << value;

    std::ostream::sentry ready(out);
    if (!ready)
        return out;
    char buffer[PADDING_ROOM + NUMBER_BUFFER_SIZE + PADDING_ROOM];
    char *text = buffer + PADDING_ROOM;
    char *converted = convertFor(out, value, text);
    if (converted == nullptr)
        return out << value;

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

void appendNumber(std::string *text, double value)
{
    const int DEFAULT_PRECISION = 6;
    char buffer[64];
    char *end = writeGeneral(buffer, value, DEFAULT_PRECISION);
    if (end == nullptr)
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                            DEFAULT_PRECISION)
                  .ptr;
    text->append(buffer, static_cast<size_t>(end - buffer));
}

// ---- Exact numbers ----

// Writes the exact text of value at text, [text, text + 64) free; returns its end.
static char *writeExact(char *text, double value)
{
    const double SMALLEST_PLAIN = 1e-4;
    const double LARGEST_PLAIN = 1e15;
    double magnitude = std::fabs(value);
    bool plain = magnitude == 0 || (magnitude >= SMALLEST_PLAIN && magnitude < LARGEST_PLAIN);
    return plain ? std::to_chars(text, text + 64, value, std::chars_format::fixed).ptr
                 : std::to_chars(text, text + 64, value).ptr;
}

std::ostream &writeExactNumber(std::ostream &out, double value)
{
    char text[64];
    const char *end = writeExact(text, value);
    return out.write(text, end - text);
}

std::string exactNumberText(double value)
{
    char text[64];
    return std::string(text, writeExact(text, value));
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

// As printf's %.*Le writes it.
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
