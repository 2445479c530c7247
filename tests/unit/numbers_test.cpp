// Unit tests of the number helper: for every text, what it reads is what the
// stream's own >> reads; for every value, notation, precision,
// width and adjustment, its text is the text of the stream's own <<; the
// exact text reads back the same; the rounded and the scientific texts are
// those that printf's conversions gave.
#include "numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

// The edges, and random values over many magnitudes and both signs.
std::vector<double> valuesToCompare()
{
    using limits = std::numeric_limits<double>;
    // Both zeros, both infinities and both signs of NaN are here because their signs can get lost.
    // Others sit where the notation changes: 999999.5 at six significant digits is a tie that
    // rounds up to 1e+06.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.25,
                                  98.25,
                                  0.05,
                                  99.95,
                                  999999.5,
                                  1e-5,
                                  1e6,
                                  1e15,
                                  1e16,
                                  1e300,
                                  -1e-300,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -0.125,
                                  85,
                                  92.4,
                                  87.625,
                                  -1234.5,
                                  0.0001,
                                  2e6,
                                  88.888888,
                                  7.5,
                                  100,
                                  limits::min(),
                                  limits::denorm_min(),
                                  limits::max(),
                                  limits::lowest(),
                                  limits::infinity(),
                                  -limits::infinity(),
                                  limits::quiet_NaN(),
                                  -limits::quiet_NaN()};
    // The fixed seed makes a failure repeat on the next run. The engine's numbers are set by the
    // standard but the distributions' are not, so another standard library may test other values.
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 3000; i++)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Values that stop exactly halfway at one or six digits, where rounding tells.
    for (int i = 0; i < 500; i++)
        values.push_back(std::round(mantissa(random) * 1e4) / 1e4 + 0.05);
    // Exact binary ties, where rounding to the even digit tells.
    std::uniform_int_distribution<int> whole(-100000, 100000);
    // Dividing by 8 or 2 is exact in binary, so these are true ties and not near ones: 2.25 to one
    // decimal gives 2.2, and 2.5 to none gives 2.
    for (int i = 0; i < 2000; i++)
        values.push_back(whole(random) / (i % 2 == 0 ? 8.0 : 2.0));
    // Values of one to eight significant digits, as typed scores have.
    std::uniform_int_distribution<int> digits(1, 8);
    for (int i = 0; i < 3000; i++) {
        // With 3 digits the scale is 100, so a mantissa of 7.2461 becomes 7.25. The integer
        // division of the exponent by 3 then keeps the power of ten between -10 and 10.
        double scale = std::pow(10.0, digits(random) - 1);
        values.push_back(std::round(mantissa(random) * scale) / scale *
                         std::pow(10.0, exponent(random) / 3));
    }
    return values;
}

// Formats value into a stream set up with format, by << or by the helper.
template <typename Format> std::string shown(double value, bool byHelper, Format format)
{
    std::ostringstream out;
    format(out);
    if (byHelper)
        writeNumber(out, value);
    else
        out << value;
    // A stream's own << sets the width back to 0 after use. Adding the width to the text makes the
    // comparison fail if the helper leaves it standing, which would pad the next output.
    out << "|" << out.width();
    return out.str();
}

TEST(WriteNumber, GivesTheTextOfTheStreamForEveryFormat)
{
    const std::vector<double> values = valuesToCompare();
    int compared = 0;
    for (bool fixed : {false, true})
        for (int precision : {0, 1, 6, 15})
            for (int width : {0, 6})
                for (bool left : {false, true}) {
                    auto format = [&](std::ostream &out) {
                        // Without this the stream keeps its default notation, in which the
                        // precision counts significant digits and not decimals, and 0 is taken as
                        // 1.
                        if (fixed)
                            out << std::fixed;
                        out << std::setprecision(precision) << (left ? std::left : std::right)
                            << std::setw(width);
                    };
                    for (double value : values) {
                        // Both sides start from a fresh stream, so no setting is carried from one
                        // value to the next. The first difference ends the test, and the 17 digits
                        // in its message are enough to identify the double.
                        ASSERT_EQ(shown(value, true, format), shown(value, false, format))
                            << "value " << std::setprecision(17) << value << (fixed ? " fixed" : "")
                            << " precision " << precision << " width " << width
                            << (left ? " left" : " right");
                        compared++;
                    }
                }
    // Some 8,500 values in 32 formats make about 273,000 comparisons. The bound guards against a
    // change that leaves the loops with next to nothing to compare.
    EXPECT_GT(compared, 20000);
}

// appendNumber takes notation, precision, sign and fill from the format stream, but its width from
// the argument, and it aligns to the right whatever that stream says.
TEST(AppendNumber, GivesTheTextOfTheStreamSetToAWidth)
{
    const std::vector<double> values = valuesToCompare();
    // Precision 60 makes very long texts: the largest double in fixed notation has 309 digits
    // before the point and 60 after it.
    for (bool fixed : {false, true})
        for (int precision : {0, 1, 6, 15, 60})
            for (bool showpos : {false, true}) {
                std::ostringstream format;
                // The format is set to the left on purpose, so that a helper following it would
                // put the dots on the wrong side.
                format << std::left << std::setfill('.') << std::setprecision(precision);
                if (fixed)
                    format << std::fixed;
                if (showpos)
                    format << std::showpos;
                for (double value : values) {
                    std::ostringstream stream;
                    // copyfmt brings over the flags, fill and precision, after which the expected
                    // stream gets its own alignment and width.
                    stream.copyfmt(format);
                    stream << std::right << std::setw(6) << value;
                    // The bar already in the text shows that the number is added behind it and
                    // does not replace it.
                    std::string text = "|";
                    appendNumber(&text, value, format, 6);
                    ASSERT_EQ(text, "|" + stream.str())
                        << "value " << std::setprecision(17) << value << (fixed ? " fixed" : "")
                        << " precision " << precision << (showpos ? " showpos" : "");
                }
                // The format stream must come out of the calls with its left alignment unchanged.
                EXPECT_EQ(format.flags() & std::ios::adjustfield, std::ios::left);
            }
}

TEST(WriteNumber, KeepsTheFillAndTheDefaultAdjustment)
{
    // Neither left nor right is set here, which a stream treats as right: 92.4 has 4 characters,
    // so 4 stars go in front to fill 8.
    auto format = [](std::ostream &out) { out << std::setfill('*') << std::setw(8); };
    EXPECT_EQ(shown(92.4, true, format), "****92.4|0");
    EXPECT_EQ(shown(92.4, true, format), shown(92.4, false, format));
    for (bool left : {false, true}) {
        auto wide = [left](std::ostream &out) {
            // At width 70 the four characters of -0.5 need 66 dots, more than a small fixed block
            // of fill would hold.
            out << (left ? std::left : std::right) << std::setfill('.') << std::setw(70);
        };
        EXPECT_EQ(shown(-0.5, true, wide), shown(-0.5, false, wide)) << "a field wider than 32";
    }
}

TEST(WriteNumber, LeavesWhatItDoesNotCoverToTheStream)
{
    // The scientific text, -1.234500E+03, has 13 characters and so overruns its width of 12
    // without being cut.
    auto format = [](std::ostream &out) {
        out << std::showpos << std::scientific << std::uppercase << std::setw(12);
    };
    EXPECT_EQ(shown(-1234.5, true, format), shown(-1234.5, false, format));
    auto internal = [](std::ostream &out) { out << std::internal << std::setw(9); };
    // Internal alignment puts the fill between sign and digits: 5 characters in a field of 9 leave
    // 4 spaces after the minus.
    EXPECT_EQ(shown(-7.25, true, internal), "-    7.25|0");
}

// A formatted << writes nothing once the stream has failed, and the helper has to keep to that.
TEST(WriteNumber, WritesNothingToAFailedStream)
{
    std::ostringstream out;
    out.setstate(std::ios_base::failbit);
    writeNumber(out, 85);
    EXPECT_EQ(out.str(), "");
}

// ---- Exact numbers ----

std::string exact(double value)
{
    std::ostringstream out;
    // Settings that would spoil the result if they were followed: 88.888888 would come out as 88.9
    // behind 16 spaces.
    out << std::fixed << std::setprecision(1) << std::setw(20);
    writeExactNumber(out, value);
    return out.str();
}

TEST(WriteExactNumber, WritesTheShortestTextWithoutAnExponentForScores)
{
    // The text has as many digits as are needed to read the same double back, hence 17 for 0.1 +
    // 0.2. Plain notation is kept for 2e6, though 2e+06 is shorter, while 1e-5 and 1e20 do get an
    // exponent.
    EXPECT_EQ(exact(1234567), "1234567");
    EXPECT_EQ(exact(88.888888), "88.888888");
    EXPECT_EQ(exact(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(exact(100), "100");
    EXPECT_EQ(exact(2e6), "2000000");
    EXPECT_EQ(exact(-0.0001), "-0.0001");
    EXPECT_EQ(exact(0), "0");
    EXPECT_EQ(exact(1e-5), "1e-05");
    EXPECT_EQ(exact(1e20), "1e+20");
    EXPECT_EQ(exact(-1.7976931348623157e308), "-1.7976931348623157e+308");
}

TEST(WriteExactNumber, EveryDoubleReadsBackTheSame)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; i++) {
        // Random bits reach all the exponents evenly, which random values from a range would not.
        // The memcpy is the well-defined way to take them as a double.
        uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaN are left out: they are not numbers to read back, and a NaN is not
        // equal even to itself.
        if (!std::isfinite(value))
            continue;
        std::string text = exact(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

// ---- Rounded and scientific numbers ----

// The values above, and random bit patterns: every finite double's kind.
std::vector<double> valuesAndBitPatterns()
{
    // Infinities and NaN stay in this list, so a test that cannot use them has to skip them
    // itself.
    std::vector<double> values = valuesToCompare();
    std::mt19937_64 random(30);
    for (int i = 0; i < 5000; i++) {
        uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

// ---- The score file's numbers ----

TEST(NumberAsSaved, IsWhatTheSavedTextReadsBackAs)
{
    std::vector<double> values = valuesAndBitPatterns();
    values.insert(values.end(), {88.888888, 0.1 + 0.2, 52.4, -0.0, 0.000123, 999999.5,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::infinity(), std::nan("")});
    for (double value : values) {
        std::string text;
        appendNumber(&text, value);
        std::istringstream in(text);
        double read = 0;
        // The text counts as read only if nothing is left behind the number. The result of >> is
        // taken before peek is called, because peek at the end of the stream can itself set the
        // fail bit.
        bool reads = static_cast<bool>(in >> read) && in.peek() == EOF;
        double saved = 0;
        // numberAsSaved must say no for just those values whose text the stream cannot read. What
        // it leaves in saved then is not checked.
        ASSERT_EQ(numberAsSaved(value, &saved), reads) << text;
        if (reads) {
            EXPECT_EQ(saved, read) << text;
            // Equality takes -0.0 and 0.0 for the same, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(saved), std::signbit(read)) << text;
        }
    }
}

// What writer writes of value with count digits, into a stream whose
// notation, precision and width it must leave aside.
std::string writtenBy(std::ostream &(*writer)(std::ostream &, double, int), double value, int count)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << std::setw(30);
    writer(out, value, count);
    return out.str();
}

std::string rounded(double value, int digits)
{
    return writtenBy(writeRoundedNumber, value, digits);
}

// What the page wrote before the number helper rounded: printf's %.*g, read
// back with strtod and written exactly.
std::string roundedByPrintf(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    std::ostringstream out;
    // Reading the digits back gives the nearest double, which is then written in its shortest
    // form. The largest double at 2 digits shows the edge: 1.8e+308 is beyond the doubles, so it
    // reads back as infinity.
    writeExactNumber(out, std::strtod(text, nullptr));
    return out.str();
}

TEST(WriteRoundedNumber, GivesTheNumberThatPrintfsSignificantDigitsReadBackGave)
{
    for (double value : valuesAndBitPatterns())
        for (int digits : {1, 2, 6, 12, 15, 17})
            ASSERT_EQ(rounded(value, digits), roundedByPrintf(value, digits))
                << "value " << std::setprecision(17) << value << " digits " << digits;
}

TEST(WriteRoundedNumber, RoundsAwayWhatArithmeticLeftBehind)
{
    EXPECT_EQ(rounded((1 + 2) * 0.1, 12), "0.3");
    EXPECT_EQ(rounded(92.40000000000001, 12), "92.4");
    // Digits past the twelfth become zeros and the length stays, as the number is still short
    // enough for plain notation.
    EXPECT_EQ(rounded(123456789012345, 12), "123456789012000");
    EXPECT_EQ(rounded(-0.0, 12), "-0");
    EXPECT_EQ(rounded(1e-5, 12), "1e-05");
    // Twelve digits of the smallest double are 4.94065645841e-324, which read back as that same
    // double, and its shortest text is 5e-324.
    EXPECT_EQ(rounded(std::numeric_limits<double>::denorm_min(), 12), "5e-324");
    EXPECT_EQ(rounded(std::numeric_limits<double>::max(), 12), "1.79769313486e+308");
    EXPECT_EQ(rounded(std::numeric_limits<double>::max(), 2), "inf");
    EXPECT_EQ(rounded(-std::numeric_limits<double>::max(), 1), "-inf");
}

std::string scientific(double value, int decimals)
{
    return writtenBy(writeScientificNumber, value, decimals);
}

// What the page wrote before: printf's %.*e with the mantissa's trailing
// zeros, a bare point, the exponent's plus sign and its leading zeros taken
// off the text.
std::string scientificByPrintf(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", decimals, value);
    std::string written = text;
    size_t mark = written.find('e');
    std::string mantissa = written.substr(0, mark);
    // Zeros are taken off only behind a point. With 0 decimals the mantissa of zero is a bare "0",
    // and stripping it would leave nothing.
    if (mantissa.find('.') != std::string::npos) {
        // "1.200" becomes "1.2" here, while "1.000" becomes "1." and then loses its point as well.
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    std::string exponent = written.substr(mark + 1);
    // Skips the sign and the leading zeros: "-05" leaves "5", to which the minus is added again
    // below. "+00" leaves no digit, and a single "0" is written for it.
    size_t digits = exponent.find_first_not_of("+-0");
    return mantissa + "e" + (exponent[0] == '-' ? "-" : "") +
           (digits == std::string::npos ? "0" : exponent.substr(digits));
}

TEST(WriteScientificNumber, GivesPrintfsTextTidied)
{
    for (double value : valuesAndBitPatterns()) {
        // The comparison text is cut at its 'e', which "inf" and "nan" do not have. The test below
        // covers those by their expected words.
        if (!std::isfinite(value))
            continue;
        for (int decimals : {0, 1, 2, 3, 6, 17})
            ASSERT_EQ(scientific(value, decimals), scientificByPrintf(value, decimals))
                << "value " << std::setprecision(17) << value << " decimals " << decimals;
    }
}

TEST(WriteScientificNumber, WritesShortExponents)
{
    EXPECT_EQ(scientific(1.2e-5, 3), "1.2e-5");
    EXPECT_EQ(scientific(1e20, 3), "1e20");
    EXPECT_EQ(scientific(-3.25e300, 2), "-3.25e300");
    EXPECT_EQ(scientific(0, 2), "0e0");
    EXPECT_EQ(scientific(-0.0, 0), "-0e0");
    EXPECT_EQ(scientific(2.5, 0), "2e0");  // a tie goes to the even digit
    // 9.96 to one decimal is 10.0, so the mantissa goes back to 1 and the exponent rises by one;
    // the zero is then dropped.
    EXPECT_EQ(scientific(9.96, 1), "1e1"); // rounded up to a new first digit
    EXPECT_EQ(scientific(std::numeric_limits<double>::denorm_min(), 3), "4.941e-324");
    EXPECT_EQ(scientific(std::numeric_limits<double>::infinity(), 3), "inf");
    EXPECT_EQ(scientific(-std::numeric_limits<double>::infinity(), 3), "-inf");
    EXPECT_EQ(scientific(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
}

// ---- On our tables and pages ----

// Fixed notation as the stream writes it up to 12 characters; beyond,
// scientific with the same decimals, even past every double.
TEST(ShownNumber, IsFixedUpToTwelveCharactersAndScientificBeyond)
{
    // 87.785 has no exact double and the nearest one lies slightly below it, so this is no tie and
    // goes down.
    EXPECT_EQ(shownNumber(87.785, 2), "87.78");
    // This text is exactly 12 characters long and still fixed. The next number would need 14, as
    // 123456789012.2, and turns scientific.
    EXPECT_EQ(shownNumber(-12345678.25, 2), "-12345678.25");
    EXPECT_EQ(shownNumber(123456789012.25, 1), "1.2e+11");
    EXPECT_EQ(shownNumber(std::numeric_limits<double>::max(), 1), "1.8e+308");
    EXPECT_EQ(shownNumber(-std::numeric_limits<double>::max(), 0), "-2e+308");
    // The argument is a long double, so a sum beyond the range of double can still be shown as a
    // number and not as infinity.
    EXPECT_EQ(shownNumber(1.6e327L, 2), "1.60e+327");
    EXPECT_EQ(shownNumber(0.0001, 1), "0.0");
    // The tightest case is -1.7e308 with 4 decimals: -1.7000e+308 fills the 12 characters exactly.
    for (long double value : {1e15L, -1.7e308L, 5e-324L, 3.4e600L, 99999999999.95L})
        for (int decimals = 0; decimals <= 4; decimals++)
            EXPECT_LE(shownNumber(value, decimals).size(), static_cast<size_t>(WIDEST_SHOWN_NUMBER))
                << static_cast<double>(value) << " " << decimals;
}

// The report and --stats show their figures so: an exact tie in binary to
// the even digit, as the stream rounds it; a tie only in decimal (17.35 is
// stored a little above it) to the nearer.
TEST(ShownNumber, RoundsAnExactTieToTheEvenDigitAsTheStreamDoes)
{
    struct Tie {
        double value;
        int decimals;
        const char *shown;
    };
    for (const Tie &tie : {Tie{17.25, 1, "17.2"}, Tie{16.75, 1, "16.8"}, Tie{-17.25, 1, "-17.2"},
                           Tie{0.125, 2, "0.12"}, Tie{0.375, 2, "0.38"}, Tie{2.5, 0, "2"},
                           Tie{3.5, 0, "4"}, Tie{17.35, 1, "17.4"}}) {
        EXPECT_EQ(shownNumber(tie.value, tie.decimals), tie.shown) << tie.value;
        std::ostringstream stream;
        // The same ties go through writeNumber, so the two ways of writing a figure cannot drift
        // apart in their rounding.
        writeNumber(stream << std::fixed << std::setprecision(tie.decimals), tie.value);
        EXPECT_EQ(stream.str(), tie.shown) << tie.value;
    }
}

TEST(ShownRoundedNumber, IsTheRoundedTextOrAsManyDigitsAsFitTwelve)
{
    EXPECT_EQ(shownRoundedNumber(0.30000000000000004, 12), "0.3");
    EXPECT_EQ(shownRoundedNumber(123456789012, 12), "123456789012");
    // Rounded to 12 digits this would be 123456789012000, which is 15 characters wide. The
    // exponent e+14 takes 4 of the 12, leaving room for 1.234568.
    EXPECT_EQ(shownRoundedNumber(123456789012345.0, 12), "1.234568e+14");
    // The longer exponent e+308 takes 5 characters, so one digit fewer fits than in the line
    // before.
    EXPECT_EQ(shownRoundedNumber(std::numeric_limits<double>::max(), 12), "1.79769e+308");
    EXPECT_EQ(shownRoundedNumber(3.4e308L, 12), "3.4e+308");
    EXPECT_EQ(shownRoundedNumber(-2.5e500L, 12), "-2.5e+500");
}

// ---- Reading ----

// Hands its text over one character at a time, as a pipe may.
struct OneByOne : std::streambuf {
    explicit OneByOne(std::string text) : text(std::move(text)) {}
    int_type underflow() override
    {
        // A character not yet taken is handed out again without moving on, since underflow looks
        // at the next character but does not consume it.
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (at >= text.size())
            return traits_type::eof();
        // The window is a single character wide, so the stream has to come back here for the next
        // one. It points into text, which therefore must not change while it is being read.
        setg(&text[at], &text[at], &text[at] + 1);
        at++;
        return traits_type::to_int_type(*gptr());
    }
    std::string text;
    size_t at = 0;
};

// What a read of text left: the value's bits, the state, and the rest.
std::string readBy(const std::string &text, bool byHelper, bool oneByOne,
                   std::ios::iostate before = std::ios::goodbit)
{
    std::istringstream whole(text);
    OneByOne parts(text);
    // Both sources are built but just one is read. The cast gives the two branches a common type,
    // as neither buffer's pointer converts to the other's.
    std::istream in(oneByOne ? static_cast<std::streambuf *>(&parts) : whole.rdbuf());
    in.setstate(before);
    // A value that no text in the fixed list spells, so that a read leaving its target untouched
    // can be told from one that stored 0.
    double value = -7.5;
    if (byHelper)
        readNumber(in, &value);
    else
        in >> value;
    char bits[32];
    // The %a form shows a double exactly, including the sign of a zero, so two results that differ
    // in the last bit give different texts.
    std::snprintf(bits, sizeof bits, "%a", value);
    // The state is noted before clear() wipes it. The rest is then taken straight from the buffer,
    // spaces included, to show where the read stopped.
    std::ios::iostate state = in.rdstate();
    in.clear();
    std::string rest(std::istreambuf_iterator<char>(in), {});
    return std::string(bits) + " state " + std::to_string(state) + " rest [" + rest + "]";
}

// Texts at every edge of the stream's grammar, then random texts.
std::vector<std::string> textsToRead()
{
    // Among these are signs and exponents that break off, hexadecimal and worded forms, and
    // numbers past both ends of the doubles. 9007199254740993 is 2 to the 53rd plus 1, which no
    // double holds, so it tests the rounding. The 5 after the byte order mark is written as \x35
    // because a plain 5 would be read as part of the escape before it.
    std::vector<std::string> texts = {
        "",
        " ",
        "85",
        "  92.4 x",
        "\t\n\v\f\r7",
        "+5",
        "-5",
        "--5",
        "+-5",
        "-",
        "+",
        ".",
        ".5",
        "5.",
        "-.5",
        "+.e5",
        "5..5",
        "1e5",
        "1E5",
        "1e+5",
        "1e-5",
        "1e",
        "1e+",
        "1e-",
        "1ee5",
        "1e5.5",
        "1e5e5",
        "e5",
        "0e0",
        "000",
        "000.000",
        "007.50",
        "-0",
        "0x1p3",
        "0X1P-2",
        "0x",
        "inf",
        "-inf",
        "INF",
        "nan",
        "NaN",
        "infinity",
        "1e308",
        "1.8e308",
        "-1e999",
        "1e-320",
        "4.9e-324",
        "2e-324",
        "1e-999",
        "-1e-999",
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605" +
            std::string("89558632766878171540458953514382464234321326889464182768467546208151e154"),
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
        std::string(300, '9'),
        "1" + std::string(400, '0') + "e-400",
        "12,5",
        "1 2",
        "3\n",
        "99.5\r\n",
        "1_000",
        "١٢٣",
        "\xEF\xBB\xBF\x35",
        "9007199254740993",
        "0.1e1",
        "1.e5",
        ".e5",
        "5e0005",
        "5e-0",
        "2.2250738585072011e-308",
        "1,5e3",
        "999999999999999",
        "9999999999999999",
        "0.000000000000001",
        "0.0000000000000001",
        "123456789012345.6",
        "-0.0",
        "+0",
        "00000000000000000000000000000000000000000000000000000000000000000000012.5",
        "0.30000000000000004",
        "4503599627370497.5"};
    std::mt19937_64 random(20270104);
    // Only characters that occur in some spelling of a number, or blanks, so that random texts
    // often come close to the grammar and break it late.
    const std::string alphabet = "0123456789+-.eExXpPinfaINFA \t\n";
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int i = 0; i < 4000; i++) {
        std::string text;
        for (int n = length(random); n > 0; n--)
            text += alphabet[letter(random)];
        texts.push_back(text);
    }
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // The powers go past both ends of the doubles, so some of the products are subnormal or zero
    // and others infinite.
    std::uniform_int_distribution<int> exponent(-320, 310);
    const char *formats[] = {"%.17g", "%g", "%a", "%e", "%.3f", "%.0f", "%.25g"};
    for (int i = 0; i < 4000; i++) {
        // Large enough for the longest text, a number of about 309 digits before its point written
        // with %.3f.
        char text[512];
        std::snprintf(text, sizeof text, formats[i % 7],
                      mantissa(random) * std::pow(10.0, exponent(random)));
        texts.push_back(text);
    }
    return texts;
}

// Both ways of delivery are needed: with the whole text in the buffer a helper can see the number
// at once, while one character at a time it has to carry on across refills.
TEST(ReadNumber, ReadsWhatTheStreamReadsAndLeavesTheSameState)
{
    for (const std::string &text : textsToRead())
        for (bool oneByOne : {false, true})
            ASSERT_EQ(readBy(text, true, oneByOne), readBy(text, false, oneByOne))
                << "text [" << text << "]" << (oneByOne ? " a character at a time" : "");
}

TEST(ReadNumber, ReadsNothingFromAStreamThatFailedOrEnded)
{
    // A stream in any of these states is not read from: the value stays at -7.5, the "12" is still
    // there as the rest, and the fail bit is added if it was not yet set.
    for (std::ios::iostate before : {std::ios::failbit, std::ios::eofbit, std::ios::badbit})
        EXPECT_EQ(readBy("12", true, false, before), readBy("12", false, false, before));
}

} // namespace
