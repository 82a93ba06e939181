/*
 * Formatting helpers used by the web pages and CSV exports. Escape is the one function that turns
 * text into HTML. Money, Percent, DateTime and Date make display strings, and CsvField makes
 * spreadsheet-safe fields. CSvgChart collects series with Add and then Render writes the whole
 * chart as one SVG string. Its labels and legend go through Escape, and its axis values go through
 * the caller's formatter.
 */
#include "tools/gbfleet/lib/Html.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace fleet {

// Replaces the five characters that matter in element content and quoted attributes. Every other
// byte, including UTF-8 sequences, passes through unchanged, apart from control characters.
std::string Escape(const std::string& text) {
    std::string out;
    // Leaves an eighth extra room for entities, so that a few of them need no reallocation.
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters (but tab and line breaks) have no business on a page.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    // A control character is replaced by a fixed three-byte sequence rather than
                    // dropped, so its place stays visible.
                    out += "\xEF\xBF\xBD";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Works on the magnitude and adds a sign, with commas every three digits of pounds. For example,
// 123456 gives "1,234.56" and -5 gives "-0.05".
std::string Money(int64_t pence) {
    const bool negative = pence < 0;
    // Adding 1 after negating pence+1 keeps INT64_MIN from overflowing, since its magnitude does
    // not fit in int64_t.
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-(pence + 1)) + 1 : static_cast<uint64_t>(pence);
    const std::string digits = std::to_string(magnitude / 100);
    std::string pounds;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: for "1234",
        // i=1 leaves 3, giving "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            pounds += ',';
        }
        pounds += digits[i];
    }
    // Room for two digits and the terminating NUL.
    char cents[4];
    snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
    return (negative ? "-" : "") + pounds + "." + cents;
}

// 825 of 1000 gives "82.5%". A zero or negative whole gives "-", so nothing is ever divided by
// zero.
std::string Percent(int64_t part, int64_t whole) {
    if (whole <= 0) {
        return "-";
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f%%",
             100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Formatted as UTC with minute precision.
std::string DateTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    // gmtime_r fills a local struct, so concurrent requests do not share one result.
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

// `day` counts whole days since 1970. The time part is cut off, leaving "YYYY-MM-DD".
std::string Date(int64_t day) {
    return DateTime(day * 86400).substr(0, 10);
}

// Formula-looking text gets a leading quote mark, then the field is quoted only if it contains a
// comma, quote, CR or LF.
std::string CsvField(const std::string& text) {
    std::string value = text;
    if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' ||
                           value[0] == '@' || value[0] == '\t' || value[0] == '\r')) {
        // Numbers stay numbers: only text is protected.
        const bool number = value.find_first_not_of("-+0123456789.") == std::string::npos;
        // For example "-12.5" stays as it is, while "=SUM(A1)" becomes "'=SUM(A1)".
        if (!number) {
            value = "'" + value;
        }
    }
    // A field without separators or quotes is written bare.
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    // Inside quotes, each quote mark is doubled.
    std::string out = "\"";
    for (const char c : value) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

CSvgChart::CSvgChart(std::string title, EKind kind, std::vector<std::string> labels)
    : m_Title(std::move(title)), m_Kind(kind), m_Labels(std::move(labels)) {}

// Draws on a fixed 720x240 canvas. The value range always includes zero, each label gets an equal
// column, and bars are drawn from zero to the value. When there are no labels or no series, only
// the axis ends and a "no data yet" note are drawn.
std::string CSvgChart::Render(std::string (*format)(int64_t)) const {
    // The plot area is 628 by 172 pixels after the margins.
    constexpr int kWidth = 720, kHeight = 240, kLeft = 80, kRight = 12, kTop = 28, kBottom = 40;
    const int plotWidth = kWidth - kLeft - kRight;
    const int plotHeight = kHeight - kTop - kBottom;
    // Starting both ends at 0 keeps zero inside the range, so bars always have a baseline.
    int64_t low = 0, high = 0;
    for (const SSeries& s : m_Series) {
        for (const int64_t v : s.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // An all-zero or flat chart would divide by zero in y(); widening the range by one avoids
    // that.
    if (high == low) {
        high = low + 1;
    }
    // Maps a value to a pixel row, with larger values higher up. For low 0 and high 100, the value
    // 50 gives 28+172-86 = 114.
    const auto y = [&](int64_t v) {
        return kTop + plotHeight -
               static_cast<double>(v - low) * plotHeight / static_cast<double>(high - low);
    };
    // At least one column, so step stays finite even with no labels.
    const size_t points = std::max<size_t>(m_Labels.size(), 1);
    const double step = static_cast<double>(plotWidth) / static_cast<double>(points);
    std::string svg;
    char buffer[256];
    snprintf(buffer, sizeof buffer,
             "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"%d\" "
             "height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">",
             kWidth, kHeight, kWidth, kHeight);
    svg += buffer;
    svg += "<title>" + Escape(m_Title) + "</title>";
    snprintf(buffer, sizeof buffer,
             "<text x=\"%d\" y=\"18\" font-size=\"14\" font-weight=\"bold\" fill=\"#222\">", kLeft);
    svg += buffer + Escape(m_Title) + "</text>";
    // Axis lines and the range's two ends.
    for (const int64_t v : {low, high}) {
        snprintf(buffer, sizeof buffer,
                 "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>"
                 "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\" fill=\"#444\">",
                 kLeft, kWidth - kRight, y(v), y(v), kLeft - 4, y(v) + 4);
        svg += buffer + Escape(format(v)) + "</text>";
    }
    // The empty case returns early, before the label and series loops.
    if (m_Labels.empty() || m_Series.empty()) {
        snprintf(buffer, sizeof buffer,
                 "<text x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#888\">no data yet</text>",
                 kLeft + 10, kTop + plotHeight / 2);
        return svg + buffer + "</svg>";
    }
    // Labels: at most about twelve, evenly spread.
    const size_t every = std::max<size_t>(1, (m_Labels.size() + 11) / 12);
    // With 30 labels, every is (30+11)/12 = 3, so labels 0, 3, 6 … 27 are drawn, ten in all.
    for (size_t i = 0; i < m_Labels.size(); i += every) {
        snprintf(buffer, sizeof buffer,
                 "<text x=\"%.1f\" y=\"%d\" font-size=\"10\" text-anchor=\"middle\" "
                 "fill=\"#444\">",
                 kLeft + step * (static_cast<double>(i) + 0.5), kHeight - kBottom + 14);
        svg += buffer + Escape(m_Labels[i]) + "</text>";
    }
    // Series share 80% of each column side by side, with at least one pixel each. Two series over
    // 60 columns of about 10.5 pixels get about 4.2 pixels each.
    const double barWidth = std::max(1.0, step * 0.8 / static_cast<double>(m_Series.size()));
    for (size_t s = 0; s < m_Series.size(); ++s) {
        const SSeries& series = m_Series[s];
        if (m_Kind == EKind::Bars) {
            for (size_t i = 0; i < series.values.size() && i < m_Labels.size(); ++i) {
                // Each bar starts 10% into its column, shifted by its series' position.
                const double x = kLeft + step * static_cast<double>(i) + step * 0.1 +
                                 barWidth * static_cast<double>(s);
                // Negative values hang below the zero line, so the top is the smaller of the two
                // rows and the height is the distance between them.
                const double top = std::min(y(series.values[i]), y(0));
                const double height = std::abs(y(series.values[i]) - y(0));
                snprintf(buffer, sizeof buffer,
                         "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                         "fill=\"%s\"/>",
                         x, top, barWidth, height, Escape(series.colour).c_str());
                svg += buffer;
            }
        } else {
            // Values beyond the label count are ignored here, as for bars.
            svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + Escape(series.colour) +
                   "\" points=\"";
            for (size_t i = 0; i < series.values.size() && i < m_Labels.size(); ++i) {
                snprintf(buffer, sizeof buffer, "%.1f,%.1f ",
                         kLeft + step * (static_cast<double>(i) + 0.5), y(series.values[i]));
                svg += buffer;
            }
            svg += "\"/>";
        }
        // The legend.
        const int legendX = kLeft + 260 + static_cast<int>(s) * 130;
        // Legend entries are placed 130 pixels apart, starting 340 pixels from the left.
        snprintf(buffer, sizeof buffer,
                 "<rect x=\"%d\" y=\"8\" width=\"12\" height=\"12\" fill=\"%s\"/>"
                 "<text x=\"%d\" y=\"18\" font-size=\"12\" fill=\"#222\">",
                 legendX, Escape(series.colour).c_str(), legendX + 16);
        svg += buffer + Escape(series.name) + "</text>";
    }
    return svg + "</svg>";
}

}  // namespace fleet
