// What every page is made with: the one escaping function, money formatting, and the one chart
// builder (SVG drawn on the server).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fleet {

// Text made safe for HTML element content and quoted attribute values.
std::string Escape(const std::string& text);
// Pence as pounds: "1,234.56", "-0.05".
std::string Money(int64_t pence);
// A share as a percentage with one decimal ("82.5%"), or "-" when there is nothing to divide.
std::string Percent(int64_t part, int64_t whole);
// A date (UTC) from seconds since 1970: "2026-12-13 17:05".
std::string DateTime(int64_t seconds);
std::string Date(int64_t day);
// One comma-separated field, quoted when it must be; a text that a spreadsheet would take for a
// formula is prefixed with a quote mark.
std::string CsvField(const std::string& text);

struct SSeries {
    std::string name;
    std::string colour;  // "#rrggbb"
    std::vector<int64_t> values;
};

// A chart of one or more series over labelled points: bars side by side, or lines.
class CSvgChart {
public:
    enum class EKind { Bars, Lines };
    CSvgChart(std::string title, EKind kind, std::vector<std::string> labels);
    void Add(SSeries series) { m_Series.push_back(std::move(series)); }
    // Values are shown through `format` on the axis (e.g. Money).
    std::string Render(std::string (*format)(int64_t)) const;

private:
    std::string m_Title;
    EKind m_Kind;
    std::vector<std::string> m_Labels;
    std::vector<SSeries> m_Series;
};

}  // namespace fleet
