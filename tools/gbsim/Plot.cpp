/*
 * Draws a 900×640 PNG of a simulation run with cairo: the top panel traces the running return to
 * player (total prizes over total stakes) across the games, and the bottom panel is a histogram of
 * how many games paid prizes in each of 21 equal-width pence bands. Both panels share the margins
 * and the Frame helper. All drawing goes onto one in-memory surface, which is written to path only
 * at the end; a failed write is reported through error and a false result.
 */
#include "tools/gbsim/Plot.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

namespace {

// The image size and margin set both panels: each is 780 wide and (640 − 3·60)/2 = 230 high, with
// one margin between them.
constexpr int kWidth = 900;
constexpr int kHeight = 640;
constexpr double kMargin = 60.0;
// Prizes are split into this many bands, plus one more bar for prizes at or above 20 bands.
constexpr int kHistogramBars = 20;

void Label(cairo_t* cr, double x, double y, const char* text) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// A plot area: axes, a title and a frame.
void Frame(cairo_t* cr, double x, double y, double w, double h, const char* title) {
    // The frame is drawn in dark grey, and that colour stays current after Frame returns, so
    // labels drawn next use it too.
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 14.0);
    Label(cr, x, y - 8.0, title);
}

}  // namespace

bool DrawPlot(const std::vector<SGameResult>& results, const SSummary& summary,
              const std::string& path, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Top: the running return to player over the games, with the final value as a line.
    const double x0 = kMargin, w = kWidth - 2 * kMargin;
    const double y0 = kMargin, h = (kHeight - 3 * kMargin) / 2;
    Frame(cr, x0, y0, w, h, "Return to player (cash out / cash in) over the games");
    std::vector<double> running;
    int64_t in = 0, out = 0;
    for (const SGameResult& r : results) {
        in += r.stake;
        out += r.prize;
        // Each point is the ratio over all games so far; it stays 0 until some stake has been
        // taken in.
        running.push_back(in > 0 ? static_cast<double>(out) / static_cast<double>(in) : 0.0);
    }
    // The axis top is at least 100%, plus 10% headroom; for a highest running value of 1.5 the
    // axis reaches 165%.
    double top = 1.0;
    for (double v : running) {
        top = std::max(top, v);
    }
    top *= 1.1;
    char text[64];
    cairo_set_font_size(cr, 11.0);
    // Five grid lines from 0 to the top of the axis, each labelled as a percentage at the left
    // edge.
    for (int i = 0; i <= 4; ++i) {
        const double v = top * i / 4.0;
        const double y = y0 + h - h * v / top;
        std::snprintf(text, sizeof text, "%.0f%%", 100.0 * v);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x0 + w, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Label(cr, 8.0, y + 4.0, text);
    }
    // At least two points are needed, since x divides by running.size() − 1.
    if (running.size() > 1) {
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
        cairo_set_line_width(cr, 1.5);
        for (size_t i = 0; i < running.size(); ++i) {
            const double x =
                x0 + w * static_cast<double>(i) / static_cast<double>(running.size() - 1);
            const double y = y0 + h - h * running[i] / top;
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_stroke(cr);
    }
    std::snprintf(text, sizeof text, "%lld games, final %.2f%%",
                  static_cast<long long>(summary.all.games), 100.0 * ReturnToPlayer(summary.all));
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    Label(cr, x0 + w - 180.0, y0 + 16.0, text);

    // Bottom: how many games paid each prize, in bands of equal width.
    const double y1 = y0 + h + kMargin;
    Frame(cr, x0, y1, w, h, "Prizes (games per prize band, pence)");
    int64_t highest = 0;
    for (const auto& [prize, count] : summary.prizes) {
        highest = std::max(highest, prize);
    }
    // The band width is chosen so the highest prize lands at index 19 or 20, with a minimum of 1;
    // for example a highest prize of 1000 gives (1000 + 20) / 20 = 51, and 1000 / 51 = 19.
    const int64_t band = std::max<int64_t>(1, (highest + kHistogramBars) / kHistogramBars);
    std::vector<int64_t> bars(kHistogramBars + 1, 0);
    for (const auto& [prize, count] : summary.prizes) {
        // Anything at or above 20 bands is clamped into the last bar, index 20.
        bars[static_cast<size_t>(std::min<int64_t>(prize / band, kHistogramBars))] += count;
    }
    // most starts at 1, so bar heights never divide by zero when no prizes were recorded.
    int64_t most = 1;
    for (int64_t b : bars) {
        most = std::max(most, b);
    }
    // 780 / 21 gives about 37 pixels a bar; each bar is drawn 2 pixels narrower to leave gaps
    // between them.
    const double barWidth = w / static_cast<double>(bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        const double bh = h * static_cast<double>(bars[i]) / static_cast<double>(most);
        cairo_set_source_rgb(cr, 0.8, 0.3, 0.2);
        cairo_rectangle(cr, x0 + barWidth * static_cast<double>(i) + 1, y1 + h - bh, barWidth - 2,
                        bh);
        cairo_fill(cr);
        // Only every fourth bar gets its lower band edge printed under it, so the labels do not
        // overlap.
        if (i % 4 == 0) {
            std::snprintf(text, sizeof text, "%lldp",
                          static_cast<long long>(band * static_cast<int64_t>(i)));
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            Label(cr, x0 + barWidth * static_cast<double>(i), y1 + h + 14.0, text);
        }
    }
    std::snprintf(text, sizeof text, "most: %lld games", static_cast<long long>(most));
    Label(cr, x0 + w - 140.0, y1 + 16.0, text);

    // The context is released before writing; the surface is still held and is destroyed after the
    // write whether or not it succeeded.
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
