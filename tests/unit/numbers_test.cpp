// Unit tests of the number helper: for every value, notation, precision,
// width and adjustment, its text is the text of the stream's own <<.
#include "numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The edges, and random values over many magnitudes and both signs.
std::vector<double> valuesToCompare()
{
    using limits = std::numeric_limits<double>;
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
    for (int i = 0; i < 2000; i++)
        values.push_back(whole(random) / (i % 2 == 0 ? 8.0 : 2.0));
    // Values of one to eight significant digits, as typed scores have.
    std::uniform_int_distribution<int> digits(1, 8);
    for (int i = 0; i < 3000; i++) {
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
                        if (fixed)
                            out << std::fixed;
                        out << std::setprecision(precision) << (left ? std::left : std::right)
                            << std::setw(width);
                    };
                    for (double value : values) {
                        ASSERT_EQ(shown(value, true, format), shown(value, false, format))
                            << "value " << std::setprecision(17) << value << (fixed ? " fixed" : "")
                            << " precision " << precision << " width " << width
                            << (left ? " left" : " right");
                        compared++;
                    }
                }
    EXPECT_GT(compared, 20000);
}

TEST(WriteNumber, KeepsTheFillAndTheDefaultAdjustment)
{
    auto format = [](std::ostream &out) { out << std::setfill('*') << std::setw(8); };
    EXPECT_EQ(shown(92.4, true, format), "****92.4|0");
    EXPECT_EQ(shown(92.4, true, format), shown(92.4, false, format));
    for (bool left : {false, true}) {
        auto wide = [left](std::ostream &out) {
            out << (left ? std::left : std::right) << std::setfill('.') << std::setw(70);
        };
        EXPECT_EQ(shown(-0.5, true, wide), shown(-0.5, false, wide)) << "a field wider than 32";
    }
}

TEST(WriteNumber, LeavesWhatItDoesNotCoverToTheStream)
{
    auto format = [](std::ostream &out) {
        out << std::showpos << std::scientific << std::uppercase << std::setw(12);
    };
    EXPECT_EQ(shown(-1234.5, true, format), shown(-1234.5, false, format));
    auto internal = [](std::ostream &out) { out << std::internal << std::setw(9); };
    EXPECT_EQ(shown(-7.25, true, internal), "-    7.25|0");
}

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
    out << std::fixed << std::setprecision(1) << std::setw(20);
    writeExactNumber(out, value);
    return out.str();
}

TEST(WriteExactNumber, WritesTheShortestTextWithoutAnExponentForScores)
{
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
        uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        std::string text = exact(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

} // namespace
