// Unit tests of the printable report: the bins of its charts, and the parts
// of the page that must never go wrong (escaping, the dash for nothing).
#include "gradesreport.h"
#include "gradingfile.h"
#include "htmlreport.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using caselabel::operator<<;

// ---- The scale of the charts ----

// The edges of the scale for values, from the first to the top one.
std::vector<double> edgesOf(const std::vector<double> &values)
{
    ChartScale scale = chooseChartScale(values.data(), static_cast<int>(values.size()));
    std::vector<double> edges;
    // Rounded, so that (1 + 2) * 0.1 compares equal to 0.3.
    for (int edge = 0; scale.bins > 0 && edge <= scale.bins; edge++)
        edges.push_back(std::stod(std::to_string(binEdge(scale, edge))));
    return edges;
}

// The counts of values in the bins of the scale that covers range.
std::vector<int> countsOf(const std::vector<double> &values, const std::vector<double> &range)
{
    ChartScale scale = chooseChartScale(range.data(), static_cast<int>(range.size()));
    int counts[MAX_BINS];
    countInBins(values.data(), static_cast<int>(values.size()), scale, counts);
    return std::vector<int>(counts, counts + scale.bins);
}

struct ScaleCase {
    const char *label;
    std::vector<double> values;
    std::vector<double> edges;
};

class Scale : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, NiceBinsFromTheLowestToTheHighest)
{
    EXPECT_EQ(edgesOf(GetParam().values), GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scale,
    testing::Values(
        ScaleCase{"MarksOutOf100", {0, 64.5, 100}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        ScaleCase{"ANarrowRange", {72, 81}, {72, 73, 74, 75, 76, 77, 78, 79, 80, 81}},
        ScaleCase{"FiveWide", {60, 100}, {60, 65, 70, 75, 80, 85, 90, 95, 100}},
        ScaleCase{"NegativeAndAbove100", {-5, 120}, {-20, 0, 20, 40, 60, 80, 100, 120}},
        ScaleCase{"AllOneHundred", {100, 100}, {90, 100}},
        ScaleCase{"OneScoreInsideABin", {85}, {80, 90}}, ScaleCase{"AllZero", {0}, {0, 1}},
        ScaleCase{"AnOutlier", {0, 100, 1234570}, {0, 2e5, 4e5, 6e5, 8e5, 1e6, 1.2e6, 1.4e6}},
        ScaleCase{"Tenths", {0.1, 0.9}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        ScaleCase{"Nothing", {}, {}},
        ScaleCase{"OnlyInfinity", {std::numeric_limits<double>::infinity()}, {}}),
    CaseLabel());

TEST(Scale, BinsAreHalfOpenButTheLastHoldsItsTopEdge)
{
    EXPECT_EQ(countsOf({0, 70, 79.9, 80, 100}, {0, 100}),
              (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 2, 1, 1}));
    // 0.3 is an edge, even though 0.3 / 0.1 is a hair below 3 in doubles.
    EXPECT_EQ(countsOf({0.3, 0.7}, {0, 1}), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
}

TEST(Scale, TheWidestRangeOfDoublesStaysWithinTheBins)
{
    std::vector<double> extremes = {-1.7e308, 1.7e308};
    ChartScale scale = chooseChartScale(extremes.data(), 2);
    EXPECT_GE(scale.bins, 1);
    EXPECT_LE(scale.bins, MAX_BINS);
    std::vector<int> counts = countsOf(extremes, extremes);
    EXPECT_EQ(counts.front() + counts.back(), 2);
}

TEST(Scale, EdgeLabelsAreShortNumbers)
{
    auto label = [](double edge, std::vector<double> range) {
        ChartScale scale = chooseChartScale(range.data(), static_cast<int>(range.size()));
        return edgeLabel(edge, scale);
    };
    EXPECT_EQ(label(0, {0, 100}), "0");
    EXPECT_EQ(label(100, {0, 100}), "100");
    EXPECT_EQ(label(-20, {-5, 120}), "-20");
    EXPECT_EQ(label(0.3, {0.1, 0.9}), "0.3");
    EXPECT_EQ(label(2e5, {0, 1234570}), "200k");
    EXPECT_EQ(label(1.4e6, {0, 1234570}), "1.4M");
    EXPECT_EQ(label(12000, {0, 20000}), "12k");
    EXPECT_EQ(label(1e20, {0, 1e20}), "1e20");
    EXPECT_EQ(label(1.2e-5, {1e-5, 3e-5}), "1.2e-5");
}

// ---- The page ----

std::string pageOf(const TestBook &book, const char *name = "c.txt")
{
    std::ostringstream page;
    writeHtmlReport(page, name, book.view());
    return page.str();
}

// How often text stands in page.
size_t occurrences(const std::string &page, const std::string &text)
{
    size_t count = 0;
    for (size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1))
        count++;
    return count;
}

// 80 is the highest score of one column and the lowest of the next: on one
// scale it stands in the same bin in both charts.
TEST(HtmlReport, EveryChartHasTheSameBins)
{
    TestBook book;
    book.addTitles({"A", "B"});
    book.addStudent("Adams", {70, 80});
    book.addStudent("Baker", {80, 90});
    std::string page = pageOf(book);
    EXPECT_EQ(occurrences(page, "1 from 80 up to 82"), 2u) << page;
    EXPECT_EQ(occurrences(page, "class=\"edge\""), 3 * 11u);
}

TEST(HtmlReport, EachChartHasTheFiguresTeachersLookFor)
{
    TestBook book;
    book.addTitles({"Exam"});
    book.addStudent("Adams", {60});
    book.addStudent("Baker", {70});
    book.addStudent("Clark", {95});
    book.addStudent("Diaz", {75});
    std::string page = pageOf(book);
    EXPECT_NE(page.find("<dl class=\"figures\"><dt>Count</dt><dd>4</dd><dt>Mean</dt><dd>75.0</dd>"
                        "<dt>Median</dt><dd>72.5</dd><dt>Lowest</dt><dd>60.0</dd><dt>Highest</dt>"
                        "<dd>95.0</dd><dt>Std dev</dt><dd>12.7</dd></dl>"),
              std::string::npos)
        << page;
}

// The Column average row ends with the mean of all scores; the heading
// names the file without its folders; everything stands in the main landmark.
TEST(HtmlReport, TheBooksAverageAndTheFilesName)
{
    TestBook book;
    book.addTitles({"A", "B"});
    book.addStudent("Adams", {70, 80});
    book.addStudent("Baker", {90, 100});
    std::string page = pageOf(book, "/home/teacher/classes/7b.txt");
    EXPECT_NE(page.find("<td>85.0</td></tr>\n</tfoot>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Grade book: 7b.txt</h1>"), std::string::npos);
    EXPECT_NE(page.find("<title>Grade book: 7b.txt</title>"), std::string::npos);
    EXPECT_EQ(page.find("classes"), std::string::npos);
    EXPECT_LT(page.find("<main>"), page.find("<h1>"));
    EXPECT_LT(page.find("</div>\n</main>"), page.find("</body>"));
}

// A wide table goes to paper in groups that fit the page, each with every
// student's name; a narrow one as it is.
TEST(HtmlReport, AWideTableIsPrintedInGroupsOfColumns)
{
    TestBook full;
    full.fill([](int row, int column) { return (row * 7 + column) % 101; });
    std::string page = pageOf(full);
    EXPECT_EQ(occurrences(page, "<caption>Scores of 100 students, columns "), 4u);
    EXPECT_NE(page.find("columns 40 to 50 of 50"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<th scope=\"row\">Student 042</th>"), 5u);
    EXPECT_EQ(occurrences(page, "<th scope=\"col\">Average</th>"), 2u);

    TestBook narrow;
    narrow.addTitles({"A", "B"});
    narrow.addStudent("Adams", {1, 2});
    EXPECT_EQ(pageOf(narrow).find("print-groups\">"), std::string::npos);
}

TEST(HtmlReport, EscapesEveryNameAndShowsADashForNothingToAverage)
{
    TestBook book;
    book.addStudent("<b>Ann & Co", {});
    book.addStudent("O'Neil \"Jo\"", {});
    std::ostringstream page;
    writeHtmlReport(page, "<class>.txt", book.view());
    const std::string text = page.str();
    EXPECT_NE(text.find("<th scope=\"row\">&lt;b&gt;Ann &amp; Co</th><td>&ndash;</td>"),
              std::string::npos);
    EXPECT_NE(text.find("O&#39;Neil &quot;Jo&quot;"), std::string::npos);
    EXPECT_NE(text.find("<title>Grade book: &lt;class&gt;.txt</title>"), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);

    // A page sent to a terminal shows its file name's control characters as codes.
    std::string named = pageOf(book, "in/\x1b]0;owned\x07<7b>.txt");
    EXPECT_NE(named.find("<h1>Grade book: \\x1b]0;owned\\x07&lt;7b&gt;.txt</h1>"),
              std::string::npos);
    EXPECT_EQ(named.find('\x1b'), std::string::npos);
}

// The page of book graded by the grading file's text, which must read.
std::string gradedPageOf(const TestBook &book, const std::string &gradingText)
{
    auto grading = std::make_unique<Grading>();
    auto grades = std::make_unique<Grades>();
    Reason fault;
    EXPECT_EQ(readGradingText(gradingText, "g.toml", book.names, book.titles, book.students,
                              book.columns, grading.get(), &fault),
              GRADING_READ)
        << fault.detail;
    computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    std::ostringstream out;
    writeHtmlReport(out, "c.txt", book.view(), grading.get(), grades.get());
    return out.str();
}

// With a grading, a column's average, chart and figures count what its
// scores count for: an excused one not at all, a missing one as what it
// earns; every chart bins the percentage of its column's points, on one
// scale; the Final stands in place of the plain average.
TEST(HtmlReport, WithAGradingTheFiguresCountWhatCountsAndTheChartsPercentages)
{
    TestBook book;
    book.addTitles({"Exam", "HW"});
    book.addStudent("Adams", {90, 0});
    book.addStudent("Baker", {80, 9});
    book.addStudent("Chen", {70, 7});
    const std::string page =
        gradedPageOf(book, "[points]\nHW = 10\nExam = 100\n[excused]\nAdams = [\"HW\"]\n"
                           "[missing]\nChen = [\"HW\"]\n");
    EXPECT_EQ(page.find(">Average<"), std::string::npos);
    EXPECT_EQ(page.find("Students&#39; averages"), std::string::npos);
    EXPECT_NE(page.find("<th scope=\"row\">Column average</th><td>80.0</td><td>4.5</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("HW: how 2 scores fall in bins of 10 % of the points: 1 from 0 % up to "
                        "10 %;"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("1 from 80 % to 90 %</title>"), std::string::npos);
    EXPECT_NE(page.find("<dt>Count</dt><dd>2</dd><dt>Mean</dt><dd>4.5</dd>"), std::string::npos);
    EXPECT_NE(page.find("Exam: how 3 scores fall in bins of 10 % of the points"),
              std::string::npos);
    EXPECT_EQ(occurrences(page, "class=\"edge\""), 2 * 10u) << page;
}

// A cell not graded yet shows a dash, and its column's average and figures
// leave it out, as an excused one's; the rules say so only where there is one.
TEST(HtmlReport, AnUngradedCellIsLeftOutOfItsColumnsFigures)
{
    TestBook book;
    book.addTitles({"HW"});
    const double scores[] = {8, 0, 6};
    for (const char *name : {"Adams", "Baker", "Chen"})
        book.addStudent(name, {scores[book.students]});
    for (const char *marks : {"", "[ungraded]\nBaker = [\"HW\"]\n"}) {
        const std::string page = gradedPageOf(book, std::string("[points]\nHW = 10\n") + marks);
        const bool ungraded = marks[0] != '\0';
        EXPECT_EQ(page.find("<td><abbr title=\"not graded yet\">&ndash;</abbr></td>") !=
                      std::string::npos,
                  ungraded);
        EXPECT_EQ(page.find("One not graded yet (&ndash;) is left out as an excused one is.") !=
                      std::string::npos,
                  ungraded);
        EXPECT_NE(page.find(ungraded ? "<th scope=\"row\">Column average</th><td>7.0</td>"
                                     : "<th scope=\"row\">Column average</th><td>4.7</td>"),
                  std::string::npos)
            << page;
    }
}

// Scores at the ends of the doubles: no average overflows, every chart's
// edges stay within the doubles, and no number is wider than 12 characters.
TEST(HtmlReport, HugeScoresGiveNoInfinityAndNoNumberWiderThanTwelve)
{
    TestBook book;
    book.addTitles({"A", "B"});
    book.addStudent("Adams", {1.7e308, 1.7e308});
    book.addStudent("Baker", {-1.7e308, 123456789012.25});
    std::ostringstream page;
    writeHtmlReport(page, "c.txt", book.view());
    const std::string text = page.str();
    EXPECT_NE(text.find("Students&#39; averages: how 2 scores fall"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_NE(text.find("<td>1.7e+308</td>"), std::string::npos);
    EXPECT_NE(text.find("<td>1.2e+11</td>"), std::string::npos);
    // Between > and <, no run of digits and points longer than 12.
    size_t run = 0;
    for (char c : text) {
        run = (c >= '0' && c <= '9') || c == '.' ? run + 1 : 0;
        EXPECT_LE(run, 12u) << text;
        if (run > 12)
            break;
    }
}

} // namespace
