// What every page is made with: escaping, money, CSV fields and the chart builder.
#include <gtest/gtest.h>

#include <climits>

#include "tools/gbfleet/lib/Html.h"

using namespace fleet;

// Each case pairs an amount in whole pence with the text Money must give: two decimals, a comma
// every three digits of pounds, and the minus sign kept, down to INT64_MIN, whose magnitude does
// not fit in int64_t.
TEST(FleetHtml, MoneyIsWholePenceShownAsPounds) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {-5, "-0.05"},
        {123456, "1,234.56"},
        {100000000, "1,000,000.00"},
        {INT64_MIN, "-92,233,720,368,547,758.08"},
    };
    for (const auto& [pence, text] : cases) {
        EXPECT_EQ(Money(pence), text) << pence;
    }
    // Percent gives one decimal (1 of 3 is 33.3%), and a dash when the denominator is zero.
    EXPECT_EQ(Percent(1, 3), "33.3%");
    EXPECT_EQ(Percent(5, 0), "-");
}

TEST(FleetHtml, EscapeLeavesNoMarkupAndNoControlCharacters) {
    EXPECT_EQ(Escape("<a href=\"x\" onclick='y'>&</a>"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    // The control bytes 0x01 and 0x1b each become the same three-byte sequence, while a tab and a
    // two-byte UTF-8 letter pass through unchanged.
    EXPECT_EQ(Escape(std::string("a\x01"
                                 "b\x1b",
                                 4)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(Escape("Zo\xc3\xab\ttab"), "Zo\xc3\xab\ttab");
}

TEST(FleetHtml, CsvFieldsAreQuotedAndFormulasDisarmed) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A leading = or @ gets an apostrophe in front, so a spreadsheet reads the field as text.
    EXPECT_EQ(CsvField("=SUM(A1)"), "'=SUM(A1)");
    EXPECT_EQ(CsvField("@cmd"), "'@cmd");
    EXPECT_EQ(CsvField("-12"), "-12");  // a number stays a number
}

TEST(FleetHtml, ChartEscapesItsTextsAndScalesItsBars) {
    CSvgChart chart("<Cash>", CSvgChart::EKind::Bars, {"a&b", "2"});
    chart.Add({"in<", "#2e7d32", {0, 100}});
    // Values go through Money, so the 100-pence bar puts 1.00 at the top of the axis; the title,
    // labels and series name must appear only escaped.
    const std::string svg = chart.Render(Money);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("&lt;Cash&gt;"), std::string::npos);
    EXPECT_NE(svg.find("a&amp;b"), std::string::npos);
    EXPECT_NE(svg.find("in&lt;"), std::string::npos);
    EXPECT_NE(svg.find(">1.00<"), std::string::npos);  // the top of the axis
    EXPECT_EQ(svg.find("<Cash>"), std::string::npos);
    // A chart with no labels and no series still renders, showing a placeholder message.
    const std::string empty = CSvgChart("None", CSvgChart::EKind::Lines, {}).Render(Money);
    EXPECT_NE(empty.find("no data yet"), std::string::npos);
}
