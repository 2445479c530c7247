// Unit tests of the printable report: the bins of its charts, and the parts
// of the page that must never go wrong (escaping, the dash for nothing).
#include "htmlreport.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Bins {
    double width = 0;
    std::vector<double> starts;
    std::vector<int> counts;
};

Bins binsOf(const std::vector<double> &values)
{
    double starts[MAX_BINS];
    int counts[MAX_BINS];
    Bins bins;
    int made =
        computeBins(values.data(), static_cast<int>(values.size()), starts, counts, &bins.width);
    bins.starts.assign(starts, starts + made);
    bins.counts.assign(counts, counts + made);
    return bins;
}

TEST(Bins, TenPointBinsOverTheRangeWithTheTopEdgeInTheLastBin)
{
    Bins bins = binsOf({90, 79.9, 100, 70, 89.99});
    EXPECT_EQ(bins.width, 10);
    EXPECT_EQ(bins.starts, (std::vector<double>{70, 80, 90}));
    EXPECT_EQ(bins.counts, (std::vector<int>{2, 1, 2})) << "90 on an edge opens its bin";
}

TEST(Bins, ASingleScoreAndEqualScoresMakeOneBin)
{
    Bins single = binsOf({85});
    EXPECT_EQ(single.starts, (std::vector<double>{80}));
    EXPECT_EQ(single.counts, (std::vector<int>{1}));
    Bins equal = binsOf({70, 70, 70});
    EXPECT_EQ(equal.starts, (std::vector<double>{70}));
    EXPECT_EQ(equal.counts, (std::vector<int>{3}));
}

TEST(Bins, NegativeScoresAndScoresAbove100)
{
    Bins bins = binsOf({-5, -10, 0, 105, 120});
    EXPECT_EQ(bins.width, 10);
    EXPECT_EQ(bins.starts.front(), -10);
    EXPECT_EQ(bins.starts.size(), 13u);
    EXPECT_EQ(bins.counts.front(), 2) << "-10 and -5";
    EXPECT_EQ(bins.counts[1], 1) << "0";
    EXPECT_EQ(bins.counts[11], 1) << "105";
    EXPECT_EQ(bins.counts.back(), 1) << "120, the top edge";
}

TEST(Bins, AWideRangeGetsWiderBinsAndNothingGetsNone)
{
    Bins bins = binsOf({0, 1000});
    EXPECT_EQ(bins.width, 50);
    EXPECT_EQ(bins.starts.size(), 20u);
    Bins huge = binsOf({-1.7e308, 1.7e308});
    EXPECT_LE(huge.starts.size(), static_cast<size_t>(MAX_BINS));
    EXPECT_EQ(huge.counts.front() + huge.counts.back(), 2);
    EXPECT_TRUE(binsOf({}).starts.empty());
    EXPECT_TRUE(binsOf({std::numeric_limits<double>::infinity()}).starts.empty());
}

TEST(HtmlReport, EscapesEveryNameAndShowsADashForNothingToAverage)
{
    TestBook book;
    book.addStudent("<b>Ann & Co", {});
    book.addStudent("O'Neil \"Jo\"", {});
    std::ostringstream page;
    writeHtmlReport(page, "<class>.txt", book.names, book.titles, book.scores, book.students,
                    book.columns);
    const std::string text = page.str();
    EXPECT_NE(text.find("<th scope=\"row\">&lt;b&gt;Ann &amp; Co</th><td>&ndash;</td>"),
              std::string::npos);
    EXPECT_NE(text.find("O&#39;Neil &quot;Jo&quot;"), std::string::npos);
    EXPECT_NE(text.find("<title>Grade book: &lt;class&gt;.txt</title>"), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

// An average that overflows to infinity stands in no bin, and the chart's
// title counts only the averages its bars show.
TEST(HtmlReport, AChartCountsOnlyWhatItsBarsShow)
{
    TestBook book;
    book.addTitles({"A", "B"});
    book.addStudent("Adams", {1.7e308, 1.7e308});
    book.addStudent("Baker", {50, 60});
    std::ostringstream page;
    writeHtmlReport(page, "c.txt", book.names, book.titles, book.scores, book.students,
                    book.columns);
    EXPECT_NE(page.str().find("Students&#39; averages: how 1 score falls"), std::string::npos);
}

} // namespace
