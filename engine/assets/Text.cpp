// Text: TrueType drawing on cairo/FreeType/fontconfig and bitmap fonts.
#include "engine/assets/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/assets/ArchivePaths.h"
#include "engine/core/Eng.h"
#include "engine/video/ImageChecks.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"

namespace {

// Each byte is taken as a Latin-1 code point. Bytes below 0x80 pass through unchanged; every other
// byte becomes two UTF-8 bytes, with its top two bits in the lead byte and its low six bits in the
// continuation byte. For example, 0xE9 gives 0xC3 0xA9. Cairo's text calls take UTF-8, so every
// line is converted before it is measured or drawn.
std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    // Reserves the worst case, which is two output bytes for each input byte.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Splits at '\n' and drops one trailing '\r' from each line, so "a\r\nb" gives {"a", "b"}. Empty
// text gives one empty line, and a trailing newline gives a trailing empty line; each of those
// lines counts toward the measured text height.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return lines;
}

void SetColour(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// Straight alpha <-> cairo's premultiplied alpha, in place.
void Premultiply(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    // Rows start `pitch` bytes apart, and each pixel is four bytes with alpha in the fourth.
    // Channels are scaled by alpha/255 and rounded to nearest, so 200 at alpha 128 becomes
    // (200*128+127)/255 = 100. Opaque pixels are skipped because the product would leave them
    // unchanged.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a != 255) {
                p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
                p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
                p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
            }
        }
    }
}

// Reverses Premultiply with rounding and a clamp at 255, so 100 at alpha 128 becomes
// (100*255+64)/128 = 199. Fully transparent pixels are left untouched, which also avoids a
// division by zero; opaque pixels are skipped because they would not change.
void Unpremultiply(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a != 0 && a != 255) {
                p[0] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[0] * 255 + a / 2) / a));
                p[1] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[1] * 255 + a / 2) / a));
                p[2] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[2] * 255 + a / 2) / a));
            }
        }
    }
}

// Tries the sources in order. An archive path is read first as a member of the password archive,
// then as a plain zip member. Any other name is read as an asset, which counts only when it yields
// bytes. Last comes a member of the default archive. An asset read that succeeds but comes back
// empty returns false without trying the default archive.
bool ReadFontBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::string archive;
    std::string member;
    if (SplitArchivePath(path, archive, member)) {
        return ExtractArchiveMember(archive.c_str(), member.c_str(), GetArchivePassword(), 0,
                                    out) ||
               ExtractZipMember(archive.c_str(), member.c_str(), nullptr, out);
    }
    if (ReadAssetBytes(path, nullptr, nullptr, 0, out)) {
        return !out.empty();
    }
    // A bare name that is no disk file is a member of the default archive, as for every
    // other asset: the game ships its display font inside its picture archive.
    const char* defaultArchive = GetDefaultArchive();
    // When the default archive name is empty, there is no further source and the read fails.
    return defaultArchive[0] != '\0' &&
           ExtractArchiveMember(defaultArchive, path.c_str(), GetArchivePassword(), 0, out);
}

// Compares bytes without regard to case. A null on either side never matches. Strings of different
// lengths differ, because the loop stops at the shorter one and the final test then compares a
// terminator with a character. For example, "arial" matches "Arial" but not "Arial Black".
bool SameNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// FreeType face data owned by the cairo face that uses it (freed when cairo lets go).
struct FreeTypeHolder {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType reads a memory face from this buffer without copying it, so the vector must live as
    // long as `face`. It is destroyed after the destructor body has released the face and the
    // library.
    std::vector<uint8_t> bytes;
    // The face is released before the library that created it, as FreeType requires.
    ~FreeTypeHolder() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};
// Only its address matters: it identifies the holder that is attached to a cairo face as user
// data.
cairo_user_data_key_t g_HolderKey;

}  // namespace

// The cairo face built for the current font settings.
struct CText::FontFace {
    cairo_font_face_t* face = nullptr;
    // True when the face was built from the font file through FreeType rather than from cairo's
    // toy font family.
    bool fromFile = false;
    bool pointSize = false;  // the "Arial" fall-back takes its size in points
    bool damaged = false;    // the font file exists but is no font: text-mode fall-back
    // The file, face name and style joined together; Face reuses the cached face for as long as
    // this string is unchanged.
    std::string key;
    ~FontFace() {
        if (face != nullptr) {
            cairo_font_face_destroy(face);
        }
    }
};

CText::CText() = default;
CText::~CText() = default;

// Switches to TrueType mode with opaque white text and drops the cached face, so the next Face
// call rebuilds it. A specification such as "dir/x.ttf::Family" is split at the first ".ttf::" or
// ".TTF::". The file keeps its extension (cut + 4), and the face name starts after the separator
// (cut + 6). Without a separator the whole string is the file and the face name stays empty. A
// null specification means the default face with no file.
void CText::SetFont(const char* specification, int32_t fontSize) {
    m_FaceName.clear();
    m_FontFile.clear();
    m_Face.reset();
    size = fontSize;
    colour = 0xFFFFFFFFu;
    if (specification == nullptr) {
        m_FaceName = kDefaultFace;
    } else {
        const std::string spec(specification);
        size_t cut = spec.find(".ttf::");
        if (cut == std::string::npos) {
            cut = spec.find(".TTF::");
        }
        if (cut != std::string::npos) {
            m_FontFile = spec.substr(0, cut + 4).substr(0, 259);
            m_FaceName = spec.substr(cut + 6).substr(0, 255);
        } else {
            m_FontFile = spec.substr(0, 259);
        }
    }
    mode = kModeTrueType;
    valid = true;
}

CText::FontFace* CText::Face() {
    // Any change of file, face name or style gives a new key, such as "x.ttf|Family|1", and
    // therefore a new face. Size and colour are not part of the key because they are applied at
    // each draw.
    const std::string key = m_FontFile + "|" + m_FaceName + "|" + std::to_string(style);
    if (m_Face != nullptr && m_Face->key == key) {
        return m_Face.get();
    }
    auto made = std::make_unique<FontFace>();
    made->key = key;
    if (!m_FontFile.empty()) {
        auto holder = std::make_unique<FreeTypeHolder>();
        // `damaged` is set only when the bytes were read and FreeType started, but face 0 could
        // not be opened. A file that cannot be read leaves it false, and the code falls through to
        // the generic family below.
        if (ReadFontBytes(m_FontFile, holder->bytes) && FT_Init_FreeType(&holder->library) == 0) {
            FT_Face first = nullptr;
            const FT_Byte* data = holder->bytes.data();
            const FT_Long length = static_cast<FT_Long>(holder->bytes.size());
            made->damaged = FT_New_Memory_Face(holder->library, data, length, 0, &first) != 0;
            if (!made->damaged) {
                // Look for the family among the file's faces; without a name the first is used.
                FT_Long chosen = m_FaceName.empty() ? 0 : -1;
                const FT_Long faces = first->num_faces;
                // Face 0 is already open, so its family is checked first. Only later indices need
                // a fresh FT_New_Memory_Face, and each of those is released after its family name
                // has been compared.
                if (chosen < 0 && SameNoCase(first->family_name, m_FaceName.c_str())) {
                    chosen = 0;
                }
                for (FT_Long i = 1; chosen < 0 && i < faces; ++i) {
                    FT_Face other = nullptr;
                    if (FT_New_Memory_Face(holder->library, data, length, i, &other) == 0) {
                        if (SameNoCase(other->family_name, m_FaceName.c_str())) {
                            chosen = i;
                        }
                        FT_Done_Face(other);
                    }
                }
                // A chosen index of 0 keeps the face that is already open, and a positive index
                // reopens that face. An index of -1 means no family matched: holder->face stays
                // null, so the generic family is used below.
                if (chosen == 0) {
                    holder->face = first;
                } else {
                    FT_Done_Face(first);
                    if (chosen > 0) {
                        FT_New_Memory_Face(holder->library, data, length, chosen, &holder->face);
                    }
                }
            }
        }
        // When no face was chosen, the holder goes out of scope at the end of this block and frees
        // the library and the bytes.
        if (holder->face != nullptr) {
            FT_Face face = holder->face;
            made->face = cairo_ft_font_face_create_for_ft_face(face, 0);
            // On success cairo owns the holder and deletes it when the cairo face is destroyed.
            // The FreeType face and its bytes therefore stay alive as long as the cairo face that
            // draws with them.
            if (cairo_font_face_set_user_data(made->face, &g_HolderKey, holder.get(), [](void* p) {
                    delete static_cast<FreeTypeHolder*>(p);
                }) == CAIRO_STATUS_SUCCESS) {
                holder.release();
            }
            // Style bit 0 means bold. Faces from a file get synthesized emboldening, and toy faces
            // get the bold weight below.
            if ((style & 1) != 0) {
                cairo_ft_font_face_set_synthesize(made->face, CAIRO_FT_SYNTHESIZE_BOLD);
            }
            made->fromFile = true;
        }
    }
    if (made->face == nullptr) {
        // No file: the installed face; a file or family that is missing: the generic family.
        const bool noFile = m_FontFile.empty();
        // With no file and no face name, the toy face uses kDefaultFace and is sized in points. A
        // file such as "x.ttf" that is missing, damaged or has no matching family gives
        // kGenericFamily, sized in pixels.
        const std::string family =
            noFile ? (m_FaceName.empty() ? kDefaultFace : m_FaceName) : std::string(kGenericFamily);
        made->face = cairo_toy_font_face_create(
            family.c_str(), CAIRO_FONT_SLANT_NORMAL,
            (style & 1) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        made->pointSize = noFile;
    }
    m_Face = std::move(made);
    return m_Face.get();
}

// Builds or reuses the face as a side effect, so calling it can trigger a read of the font file.
bool CText::UsesFontFile() {
    return mode == kModeTrueType && Face()->fromFile;
}

// Formats into a stack buffer of kMaxText + 1 bytes. vsnprintf truncates longer results and still
// terminates them, so text beyond kMaxText characters is cut. A null format yields empty text. The
// caller owns va_start and va_end.
std::string CText::Format(const char* format, va_list args) const {
    if (format == nullptr) {
        return {};
    }
    char buffer[kMaxText + 1];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

namespace {

// A cairo context on a scratch surface with the font of `text` set, for measuring.
void SetUpFont(cairo_t* cr, cairo_font_face_t* face, double pixels, bool smooth) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, pixels);
    // Smooth text gets grey antialiasing with slight hinting; otherwise antialiasing is off and
    // hinting is full, which gives hard-edged glyphs. The options are merged into the context, so
    // the local options object can be destroyed at once.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options,
                                      smooth ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_FULL);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace

// The width is the largest x_advance of the lines, and the height is the font's line height times
// the line count; shadow and outline margins are then added. The result is also kept in
// m_Measured. Bitmap mode delegates to MeasureBitmap, and no mode or empty text gives 0x0.
CText::Size CText::MeasureText(const std::string& text) {
    m_Measured = {0, 0};
    if (mode == kModeBitmap) {
        m_Measured = MeasureBitmap(text);
        return m_Measured;
    }
    if (mode != kModeTrueType || text.empty()) {
        return m_Measured;
    }
    FontFace* face = Face();
    // A 1x1 surface is enough because only font metrics are read from it.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Point sizes are converted at 96 pixels per inch over 72 points per inch, so size 12 becomes
    // 16 pixels.
    const double pixels = face->pointSize ? size * 96.0 / 72.0 : static_cast<double>(size);
    SetUpFont(cr, face->face, pixels, smooth);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    double widest = 0.0;
    const std::vector<std::string> lines = SplitLines(text);
    for (const std::string& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, Latin1ToUtf8(line).c_str(), &extents);
        widest = std::max(widest, extents.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // A damaged font (huge advances, a tiny em square) measures beyond any picture: clamp
    // before converting, the size check before drawing refuses it.
    const auto clamp = [](double v) {
        constexpr double kLargest = 1 << 30;
        // Negative values and NaN fail the > 0 test and become 0. Larger values stop at 2^30, so
        // the conversion to int cannot overflow.
        return v > 0.0 ? static_cast<int32_t>(std::min(v, kLargest)) : 0;
    };
    // For example, two lines at line height 20 give a height of 40. Shadow offsets (3, -2) then
    // add 6 to the width and 4 to the height, and an outline of 2 adds 4 more in each direction.
    int32_t width = clamp(widest);
    int32_t height = clamp(font.height * static_cast<double>(lines.size()));
    // Zero width, such as lines made only of zero-advance characters, returns 0x0 without adding
    // margins.
    if (width <= 0) {
        return m_Measured;
    }
    if (shadow) {
        width += 2 * std::abs(shadowX);
        height += 2 * std::abs(shadowY);
    }
    if (outline) {
        width += 2 * std::min(outlineX, kMaxOutline);
        height += 2 * std::min(outlineY, kMaxOutline);
    }
    m_Measured = {width, height};
    return m_Measured;
}

CText::Size CText::Measure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return MeasureText(text);
}

// Paints the text into a caller's 32-bit pixel buffer, using the box's top-left corner as the
// origin. The returned rectangle is that origin plus the measured size, regardless of what the
// clip removed. Shadow, outline and fill are painted as three passes over the same path.
const SRect* CText::DrawTrueType(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                 const SRect* box, const std::string& text) {
    FontFace* face = Face();
    const Size measured = MeasureText(text);
    if (measured.width <= 0) {
        return nullptr;
    }
    const int32_t boxLeft = box != nullptr ? box->left : 0;
    const int32_t boxTop = box != nullptr ? box->top : 0;
    if (g_VideoDevice.PicturesOff()) {
        // Nothing is drawn: the text is measured and placed, not painted.
        m_Drawn = {boxLeft, boxTop, boxLeft + measured.width, boxTop + measured.height};
        return &m_Drawn;
    }
    // Cairo's ARGB32 surfaces hold premultiplied pixels. The buffer is therefore converted before
    // cairo draws on it and converted back at the end.
    Premultiply(pixels, width, height, pitch);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, pitch);
    cairo_t* cr = cairo_create(surface);
    const double pixelsSize = face->pointSize ? size * 96.0 / 72.0 : static_cast<double>(size);
    SetUpFont(cr, face->face, pixelsSize, smooth);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);

    const int32_t left = boxLeft;
    const int32_t top = boxTop;
    const int32_t boxWidth =
        box != nullptr && box->right >= 0 ? box->right - box->left : measured.width;
    // Drawing is clipped to the box, and a negative right or bottom edge extends the clip to the
    // picture's edge. Without a box, only the surface's own bounds limit the drawing.
    if (box != nullptr) {
        const int32_t right = box->right >= 0 ? box->right : width;
        const int32_t bottom = box->bottom >= 0 ? box->bottom : height;
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
    }
    // The outline uses the larger of its two offsets, limited to 0..kMaxOutline, whereas
    // MeasureText added each axis separately.
    const int32_t ow = outline ? std::clamp(std::max(outlineX, outlineY), 0, kMaxOutline) : 0;
    // The text starts inset by the shadow distance and the outline width. This keeps a shadow at a
    // negative offset, and the outer half of the outline, inside the measured area.
    const double originX = left + (shadow ? std::abs(shadowX) : 0) + ow;
    const double originY = top + (shadow ? std::abs(shadowY) : 0) + ow;
    // Lines align within the box, or within the widest line when there is no box.
    const double decoration = 2.0 * ow + (shadow ? 2.0 * std::abs(shadowX) : 0.0);
    // Only horizontal decoration is subtracted. For example, box width 200 with outline 2 and
    // shadowX -3 gives 200 - (4 + 6) = 190. A line advancing 150 then leaves room of 40, so
    // centred text moves 20 right and far-aligned text moves 40.
    const double alignWidth =
        (box != nullptr && box->right >= 0 ? boxWidth : measured.width) - decoration;

    // Lays the text path at an offset; each line aligned within the box.
    const std::vector<std::string> lines = SplitLines(text);
    // Cairo's fill and stroke consume the current path, so each pass rebuilds it. Each line's
    // baseline is the origin plus the ascent plus i line heights.
    const auto textPath = [&](double dx, double dy) {
        cairo_new_path(cr);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string utf8 = Latin1ToUtf8(lines[i]);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, utf8.c_str(), &extents);
            double x = originX + dx;
            const double room = alignWidth - extents.x_advance;
            if (alignment == kCentre) {
                x += room / 2.0;
            } else if (alignment == kFar) {
                x += room;
            }
            cairo_move_to(cr, x, originY + dy + font.ascent + font.height * static_cast<double>(i));
            cairo_text_path(cr, utf8.c_str());
        }
    };
    // Passes are painted back to front: the shadow, then the outline, then the face fill over
    // both.
    if (shadow) {
        textPath(shadowX, shadowY);
        SetColour(cr, shadowColour);
        cairo_fill(cr);
    }
    if (ow > 0) {
        textPath(0, 0);
        SetColour(cr, outlineColour);
        // A stroke straddles the path, so a width of 2*ow puts ow pixels of outline outside each
        // glyph edge.
        cairo_set_line_width(cr, 2.0 * ow);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    textPath(0, 0);
    cairo_pattern_t* pattern = nullptr;
    cairo_surface_t* fill = nullptr;
    // The fill picture is loaded at every draw. If it cannot be loaded or locked, the gradient or
    // the flat colour is used instead.
    if (pictureFill && !picturePath.empty()) {
        CNode2D picture;
        if (picture.Load(picturePath.c_str())) {
            int32_t fillPitch = 0;
            if (uint8_t* bits = picture.LockPixels(&fillPitch)) {
                fill = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.imageWidth,
                                                  picture.imageHeight);
                // Cairo requires a flush before its data is written directly and a mark-dirty call
                // afterwards.
                cairo_surface_flush(fill);
                uint8_t* to = cairo_image_surface_get_data(fill);
                const int32_t toPitch = cairo_image_surface_get_stride(fill);
                for (int32_t row = 0; row < picture.imageHeight; ++row) {
                    // Rows are copied one at a time because the picture's pitch and cairo's stride
                    // can differ; each row is imageWidth * 4 bytes.
                    std::memcpy(to + static_cast<size_t>(row) * static_cast<size_t>(toPitch),
                                bits + static_cast<size_t>(row) * static_cast<size_t>(fillPitch),
                                static_cast<size_t>(picture.imageWidth) * 4u);
                }
                // The copy is premultiplied like the target, so cairo composites it in the same
                // form.
                Premultiply(to, picture.imageWidth, picture.imageHeight, toPitch);
                cairo_surface_mark_dirty(fill);
                picture.UnlockPixels();
                pattern = cairo_pattern_create_for_surface(fill);
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_matrix_t matrix;
                // The pattern matrix maps user space to pattern space. Translating by the negative
                // origin puts the picture's top-left corner at the text origin, and REPEAT tiles
                // it from there.
                cairo_matrix_init_translate(&matrix, -originX, -originY);
                cairo_pattern_set_matrix(pattern, &matrix);
            }
        }
    }
    // The gradient spans the measured rectangle from the box's top-left corner, running from
    // colour 1 at the start to colour 2 at the end. The default direction runs from top to bottom,
    // and the backward diagonal runs from top-right to bottom-left.
    if (pattern == nullptr && gradient) {
        const double x0 = left;
        const double y0 = top;
        const double x1 = left + measured.width;
        const double y1 = top + measured.height;
        switch (gradientDirection) {
            case kHorizontal:
                pattern = cairo_pattern_create_linear(x0, y0, x1, y0);
                break;
            case kForwardDiagonal:
                pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
                break;
            case kBackwardDiagonal:
                pattern = cairo_pattern_create_linear(x1, y0, x0, y1);
                break;
            default:
                pattern = cairo_pattern_create_linear(x0, y0, x0, y1);
                break;
        }
        const auto stop = [pattern](double at, uint32_t c) {
            cairo_pattern_add_color_stop_rgba(pattern, at, ((c >> 16) & 0xFF) / 255.0,
                                              ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                              ((c >> 24) & 0xFF) / 255.0);
        };
        stop(0.0, gradientColour1);
        stop(1.0, gradientColour2);
    }
    if (pattern != nullptr) {
        cairo_set_source(cr, pattern);
    } else {
        SetColour(cr, colour);
    }
    cairo_fill(cr);
    // The pattern holds its own reference to the fill surface, so the two are released separately
    // after the fill.
    if (pattern != nullptr) {
        cairo_pattern_destroy(pattern);
    }
    if (fill != nullptr) {
        cairo_surface_destroy(fill);
    }
    cairo_destroy(cr);
    // The flush makes cairo finish its writes to the caller's buffer before the surface is
    // destroyed and the pixels are unpremultiplied.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    Unpremultiply(pixels, width, height, pitch);
    m_Drawn = {left, top, left + measured.width, top + measured.height};
    return &m_Drawn;
}

namespace {

// Greedy word wrap at spaces; explicit line breaks are kept.
std::vector<std::string> WrapWords(cairo_t* cr, const std::string& text, double width) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : SplitLines(text)) {
        std::string line;
        size_t at = 0;
        // Splits each paragraph at every single space, so repeated spaces produce empty words that
        // keep their spacing. A word wider than `width` is not broken; it gets a line of its own.
        // An empty paragraph yields one empty line. The loop ends once `at` moves one past the end
        // of the paragraph.
        while (at <= paragraph.size()) {
            size_t end = paragraph.find(' ', at);
            if (end == std::string::npos) {
                end = paragraph.size();
            }
            const std::string word = paragraph.substr(at, end - at);
            const std::string candidate = line.empty() ? word : line + " " + word;
            cairo_text_extents_t extents;
            cairo_text_extents(cr, Latin1ToUtf8(candidate).c_str(), &extents);
            // A line is closed only if it already holds something, so the first word of each line
            // is accepted whatever its width.
            if (!line.empty() && extents.x_advance > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            at = end + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Draws with the generic toy face that Face set up for a damaged font file. It wraps words to the
// box and shrinks the size until the text fits, painting the shadow and the text colour only.
// Empty text or an empty box returns null before the pixels are touched.
const SRect* CText::DrawFallback(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                 const SRect* box, const std::string& text) {
    const int32_t left = box != nullptr ? box->left : 0;
    const int32_t top = box != nullptr ? box->top : 0;
    // A missing box, or a negative right or bottom edge, extends the area to the picture's edges.
    const int32_t right = box != nullptr && box->right >= 0 ? box->right : width;
    const int32_t bottom = box != nullptr && box->bottom >= 0 ? box->bottom : height;
    const double boxWidth = right - left;
    const double boxHeight = bottom - top;
    const double shadowWidth = shadow ? std::abs(shadowX) : 0;
    const double shadowHeight = shadow ? std::abs(shadowY) : 0;
    if (text.empty() || boxWidth <= 0 || boxHeight <= 0) {
        return nullptr;
    }
    Premultiply(pixels, width, height, pitch);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, pitch);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, left, top, boxWidth, boxHeight);
    cairo_clip(cr);
    // Shrink one step at a time (never below 2) until the wrapped text fits the box.
    std::vector<std::string> lines;
    cairo_font_extents_t font{};
    // Starting at size (at least 2), each pass lowers the size by one pixel. For example, size 20
    // in a box that first fits the wrapped text at 17 takes four passes. The size is in pixels
    // here, and at most kFallbackSteps + 1 passes are made.
    int32_t fitted = std::max(size, 2);
    for (int32_t step = 0; step <= kFallbackSteps; ++step) {
        SetUpFont(cr, m_Face->face, fitted, smooth);
        cairo_font_extents(cr, &font);
        lines = WrapWords(cr, text, boxWidth - shadowWidth);
        double widest = 0;
        for (const std::string& line : lines) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, Latin1ToUtf8(line).c_str(), &extents);
            widest = std::max(widest, extents.x_advance);
        }
        const double total = font.height * static_cast<double>(lines.size()) + shadowHeight;
        // The shadow offsets count toward both the width and the height that must fit.
        if ((widest + shadowWidth <= boxWidth && total <= boxHeight) || fitted <= 2) {
            break;
        }
        --fitted;
    }
    const double total = font.height * static_cast<double>(lines.size());
    // For example, a box height of 100 with two lines of height 20 and a shadow height of 4 starts
    // (100 - 40 - 4) / 2 = 28 pixels below the top.
    const double startY = verticalCentring ? top + (boxHeight - total - shadowHeight) / 2.0 : top;
    const auto drawLines = [&](double dx, double dy, uint32_t argb) {
        SetColour(cr, argb);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string utf8 = Latin1ToUtf8(lines[i]);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, utf8.c_str(), &extents);
            // Centred lines are placed within the box width less the shadow width; otherwise they
            // start at the box's left edge.
            const double x =
                left + (centreLines ? (boxWidth - shadowWidth - extents.x_advance) / 2.0 : 0.0);
            cairo_move_to(cr, x + dx,
                          startY + dy + font.ascent + font.height * static_cast<double>(i));
            // show_text paints directly with the current colour instead of building a path.
            cairo_show_text(cr, utf8.c_str());
        }
    };
    if (shadow) {
        drawLines(shadowX, shadowY, shadowColour);
    }
    drawLines(0, 0, colour);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    Unpremultiply(pixels, width, height, pitch);
    // m_Drawn covers the whole box, not only the inked area.
    m_FallbackSize = fitted;
    m_Drawn = {left, top, right, bottom};
    return &m_Drawn;
}

// ---- Bitmap fonts ----

bool CText::LoadFontPicture(const char* picture, const char* password) {
    // Clears the previous glyphs and marks the text invalid before loading, so a failed load
    // leaves no usable bitmap font. On failure the picture is dropped as well.
    m_Picture = std::make_unique<CNode2D>();
    m_Glyphs.clear();
    m_Tallest = 0;
    valid = false;
    if (picture == nullptr || !m_Picture->Load(picture, password)) {
        m_Picture.reset();
        return false;
    }
    return true;
}

// Reads the picture as a column of equal horizontal cells, one per character from top to bottom.
// Each glyph's width comes from the rightmost inked column of its cell.
bool CText::SetBitmapFont(const char* picture, const char* password, const char* characters) {
    if (!LoadFontPicture(picture, password) || characters == nullptr || characters[0] == '\0') {
        return false;
    }
    const int32_t count = static_cast<int32_t>(std::strlen(characters));
    // This is integer division: a picture 260 pixels tall holding 26 characters gives 10-pixel
    // cells, and any leftover rows at the bottom are unused.
    const int32_t cell = m_Picture->imageHeight / count;
    int32_t pitch = 0;
    const uint8_t* bits = m_Picture->LockPixels(&pitch);
    if (bits == nullptr) {
        return false;
    }
    // Pictures without their own alpha are colour-keyed: the key became alpha 0 on loading.
    for (int32_t i = 0; i < count; ++i) {
        // Scans columns from the right until one has a pixel in this cell that is neither
        // transparent nor key-coloured. Ink up to column 7 gives a glyph 8 wide. Column 0 is never
        // tested, so a cell with no ink still gets width 1.
        int32_t right = m_Picture->imageWidth - 1;
        for (; right > 0; --right) {
            bool empty = true;
            for (int32_t row = i * cell; row < (i + 1) * cell && empty; ++row) {
                const uint8_t* p = bits + static_cast<size_t>(row) * static_cast<size_t>(pitch) +
                                   4u * static_cast<size_t>(right);
                // Pixels with exactly this channel combination count as empty even when their
                // alpha is not 0.
                const bool keyed = p[2] == 0xFF && p[1] == 0 && p[0] == 0xFF;
                empty = p[3] == 0 || keyed;
            }
            if (!empty) {
                break;
            }
        }
        // Every cell has the same height, so the tallest glyph is the cell height.
        m_Tallest = std::max(m_Tallest, cell);
        // The right edge is exclusive: the last column with ink belongs to the glyph.
        m_Glyphs.push_back(
            {static_cast<uint8_t>(characters[i]), {0, i * cell, right + 1, (i + 1) * cell}});
    }
    m_Picture->UnlockPixels();
    mode = kModeBitmap;
    valid = true;
    return true;
}

bool CText::SetBitmapFont(const char* picture, const char* password, const char* characters,
                          const SRect* rectangles) {
    if (!LoadFontPicture(picture, password) || characters == nullptr || rectangles == nullptr) {
        return false;
    }
    // `rectangles` must have an entry for every character in `characters`; the tallest rectangle
    // sets the line height.
    for (size_t i = 0; characters[i] != '\0'; ++i) {
        m_Glyphs.push_back({static_cast<uint8_t>(characters[i]), rectangles[i]});
        m_Tallest = std::max(m_Tallest, rectangles[i].bottom - rectangles[i].top);
    }
    mode = kModeBitmap;
    valid = true;
    return true;
}

// A linear search; when a character appears twice, the first glyph wins.
const CText::Glyph* CText::FindGlyph(uint8_t character) const {
    for (const Glyph& glyph : m_Glyphs) {
        if (glyph.character == character) {
            return &glyph;
        }
    }
    return nullptr;
}

// The advance is the glyph width plus spacing, scaled by scaleX and truncated. For example, width
// 9, spacing 1 and scaleX 2 give 20. A missing character after that glyph gives (9/2 + 1) * 2 =
// 10. With no glyphs at all, the advance is 0.
int32_t CText::Advance(uint8_t character) const {
    const Glyph* glyph = FindGlyph(character);
    float advance = 0.0f;
    if (glyph != nullptr) {
        advance = static_cast<float>(glyph->rect.right - glyph->rect.left + spacing);
    } else if (!m_Glyphs.empty()) {
        // Characters without a glyph (a space) advance by half the last glyph's width.
        const SRect& last = m_Glyphs.back().rect;
        advance = static_cast<float>((last.right - last.left) / 2 + spacing);
    }
    return static_cast<int32_t>(advance * scaleX);
}

// Sums the advances, takes back the last spacing and adds one pixel. The height is the tallest
// glyph used, plus one. For example, "ab" with glyph widths 8 and 6, spacing 1 and scale 1 gives 9
// + 7 - 1 + 1 = 16. The height is taken without scaleY, and characters without a glyph are
// ignored.
CText::Size CText::MeasureBitmap(const std::string& text) const {
    if (text.empty() || m_Glyphs.empty()) {
        return {0, 0};
    }
    int32_t width = 0;
    int32_t tallest = 0;
    for (unsigned char c : text) {
        width += Advance(c);
        if (const Glyph* glyph = FindGlyph(c)) {
            tallest = std::max(tallest, glyph->rect.bottom - glyph->rect.top);
        }
    }
    return {width - spacing + 1, tallest + 1};
}

// Copies glyph pixels from the font picture into the caller's buffer and advances by m_Tallest for
// each line. Lines are wrapped only when the box has both a right and a bottom edge.
const SRect* CText::DrawBitmap(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                               const SRect* box, const std::string& text) {
    if (m_Picture == nullptr || text.empty()) {
        return nullptr;
    }
    int32_t fontPitch = 0;
    const uint8_t* font = m_Picture->LockPixels(&fontPitch);
    if (font == nullptr) {
        return nullptr;
    }
    // Bounded requires both edges to be non-negative; otherwise the text forms a single line and
    // there is no bottom limit.
    const bool bounded = box != nullptr && box->right >= 0 && box->bottom >= 0;
    const int32_t left = box != nullptr ? box->left : 0;
    const int32_t top = box != nullptr ? box->top : 0;
    // Break into lines at the last space that keeps each line inside the box.
    std::vector<std::string> lines;
    if (!bounded) {
        lines.push_back(text);
    } else {
        std::string line;
        int32_t lineWidth = 0;
        const int32_t boxWidth = box->right - box->left;
        for (unsigned char c : text) {
            // Spaces at the start of any line after the first are dropped.
            if (line.empty() && c == ' ' && !lines.empty()) {
                continue;
            }
            line.push_back(static_cast<char>(c));
            lineWidth += Advance(c);
            // Once the line is wider than the box, it breaks after the last space beyond position
            // 0. With no such space, only the last character moves to the next line, so an
            // overlong word spreads over several lines. A one-character line is kept even when it
            // is too wide. The remainder's width is recomputed from its characters.
            if (lineWidth > boxWidth && line.size() > 1) {
                size_t cut = line.rfind(' ');
                std::string rest;
                if (cut == std::string::npos || cut == 0) {
                    cut = line.size() - 1;
                    rest = line.substr(cut);
                } else {
                    rest = line.substr(cut + 1);
                }
                lines.push_back(line.substr(0, cut));
                line = rest;
                while (!line.empty() && line.front() == ' ') {
                    line.erase(line.begin());
                }
                lineWidth = 0;
                for (unsigned char r : line)
                    lineWidth += Advance(r);
            }
        }
        lines.push_back(line);
    }
    int32_t penY = top;
    int32_t widest = 0;
    for (const std::string& line : lines) {
        // Drawing stops at the first line that starts at or below the box's bottom edge; a line
        // that starts above it can still extend past it.
        if (bounded && penY >= box->bottom) {
            break;
        }
        int32_t penX = left;
        for (unsigned char c : line) {
            const Glyph* glyph = FindGlyph(c);
            if (glyph != nullptr) {
                const int32_t gw = glyph->rect.right - glyph->rect.left;
                const int32_t gh = glyph->rect.bottom - glyph->rect.top;
                // Nearest-neighbour scaling: destination pixel x reads source column left + x /
                // scaleX, so a scaleX of 2 repeats each column twice.
                const int32_t dw = static_cast<int32_t>(static_cast<float>(gw) * scaleX);
                const int32_t dh = static_cast<int32_t>(static_cast<float>(gh) * scaleY);
                for (int32_t y = 0; y < dh; ++y) {
                    const int32_t ty = penY + y;
                    // Clipping is done per pixel against the picture, not against the box.
                    if (ty < 0 || ty >= height)
                        continue;
                    const int32_t sy =
                        glyph->rect.top + static_cast<int32_t>(static_cast<float>(y) / scaleY);
                    for (int32_t x = 0; x < dw; ++x) {
                        const int32_t tx = penX + x;
                        if (tx < 0 || tx >= width)
                            continue;
                        const int32_t sx =
                            glyph->rect.left + static_cast<int32_t>(static_cast<float>(x) / scaleX);
                        const uint8_t* s =
                            font + static_cast<size_t>(sy) * static_cast<size_t>(fontPitch) +
                            4u * static_cast<size_t>(sx);
                        uint8_t* d = pixels + static_cast<size_t>(ty) * static_cast<size_t>(pitch) +
                                     4u * static_cast<size_t>(tx);
                        const bool keyed = s[2] == 0xFF && s[1] == 0 && s[0] == 0xFF;
                        // A source-over blend with the glyph's alpha, which is 0 for key-coloured
                        // pixels. For example, a=128, s=200 and d=100 give (25600 + 12700)/255 =
                        // 150. The target alpha becomes a + d3*(255-a)/255.
                        if (alphaOutput) {
                            const uint32_t a = keyed ? 0 : s[3];
                            for (int k = 0; k < 3; ++k) {
                                d[k] = static_cast<uint8_t>((s[k] * a + d[k] * (255 - a)) / 255);
                            }
                            d[3] = static_cast<uint8_t>(a + d[3] * (255 - a) / 255);
                        } else if (!keyed && s[3] != 0) {
                            d[0] = s[0];
                            d[1] = s[1];
                            d[2] = s[2];
                            d[3] = 0xFF;
                        }
                    }
                }
            }
            penX += Advance(c);
        }
        // widest measures the pen's travel, so it includes the spacing after the last character.
        widest = std::max(widest, penX - left);
        penY += m_Tallest;
    }
    m_Picture->UnlockPixels();
    // The bottom edge is where the next line would have started.
    m_Drawn = {left, top, left + widest, penY};
    return &m_Drawn;
}

// Rejects a null or empty target, then dispatches on the mode; a damaged font file goes to the
// shrinking fallback. With no mode, it returns null.
const SRect* CText::DrawText(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                             const SRect* box, const std::string& text) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    if (mode == kModeTrueType) {
        if (Face()->damaged) {
            return DrawFallback(pixels, width, height, pitch, box, text);
        }
        return DrawTrueType(pixels, width, height, pitch, box, text);
    }
    if (mode == kModeBitmap) {
        return DrawBitmap(pixels, width, height, pitch, box, text);
    }
    return nullptr;
}

// Formats with printf rules, cut at kMaxText, then draws.
const SRect* CText::Draw(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                         const SRect* box, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return DrawText(pixels, width, height, pitch, box, text);
}

namespace {

// The node's picture is measured size + 1 on each side; it must fit the renderer's textures.
bool FitsTexture(const CText::Size& measured, const std::string& text) {
    // The node picture is one pixel larger than the measurement. With a largest side of 2048, a
    // width of 2047 passes and a width of 2048 is reported.
    const uint32_t most = MaxTextureSide();
    if (static_cast<uint32_t>(measured.width) + 1u <= most &&
        static_cast<uint32_t>(measured.height) + 1u <= most) {
        return true;
    }
    // The report quotes at most 40 characters of the text.
    CEng::ReportError("CText",
                      "Text \"%.40s\" measures %dx%d, larger than the largest texture (%u)",
                      text.c_str(), measured.width, measured.height, most);
    return false;
}

}  // namespace

// Replaces the node's picture with one sized to the measured text plus one pixel, then draws the
// text into it from the top-left corner without a box.
const SRect* CText::DrawToNodeText(CNode2D* node, const std::string& text) {
    if (node == nullptr || mode == kModeNone) {
        return nullptr;
    }
    const Size measured = MeasureText(text);
    if (measured.width <= 0 || measured.height <= 0 || !FitsTexture(measured, text)) {
        return nullptr;
    }
    const SRect rect = {0, 0, measured.width + 1, measured.height + 1};
    // Loads with no file name and only a size rectangle, so the node's picture takes the text's
    // dimensions.
    if (!node->Load(nullptr, nullptr, &rect)) {
        return nullptr;
    }
    int32_t pitch = 0;
    uint8_t* bits = node->LockPixels(&pitch);
    if (bits == nullptr) {
        return nullptr;
    }
    const SRect* drawn = DrawText(bits, rect.right, rect.bottom, pitch, nullptr, text);
    // The pixels are unlocked whether or not drawing succeeded.
    node->UnlockPixels();
    return drawn;
}

const SRect* CText::DrawToNode(CNode2D* node, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    return DrawToNodeText(node, text);
}

// A value of -1 leaves that dimension unbounded, and with both unbounded the text is drawn at the
// current size. Otherwise the code searches for the largest even size that fits, draws at that
// size and then restores the caller's size.
const SRect* CText::DrawToNodeFitted(CNode2D* node, int32_t maxWidth, int32_t maxHeight,
                                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    if (maxWidth == -1 && maxHeight == -1) {
        return DrawToNodeText(node, text);
    }
    if (node == nullptr || mode == kModeNone) {
        return nullptr;
    }
    const int32_t kept = size;
    const auto within = [&](const Size& s, bool strictly) {
        const bool w = maxWidth == -1 || (strictly ? s.width < maxWidth : s.width <= maxWidth);
        const bool h = maxHeight == -1 || (strictly ? s.height < maxHeight : s.height <= maxHeight);
        return w && h;
    };
    size = 2;
    Size measured = MeasureText(text);
    // Grows by 2 while the text is strictly inside the bounds and the limit allows. For example,
    // with maxWidth 100, if size 24 measures 96 and size 26 measures 104, the loop stops at 26.
    while (within(measured, true) && size + 2 < kFittedSizeLimit) {
        size += 2;
        measured = MeasureText(text);
    }
    // The last size is dropped if it overflows the bounds: 104 > 100, so 24 is used. A size that
    // exactly equals a bound is accepted here, although it would already have ended the growth.
    if (!within(measured, false) && size > 2) {
        size -= 2;
    }
    // The picture keeps the size measured last; the text is drawn at the chosen size.
    const SRect* drawn = nullptr;
    if (measured.width > 0 && measured.height > 0 && FitsTexture(measured, text)) {
        const SRect rect = {0, 0, measured.width + 1, measured.height + 1};
        if (node->Load(nullptr, nullptr, &rect)) {
            int32_t pitch = 0;
            if (uint8_t* bits = node->LockPixels(&pitch)) {
                drawn = DrawText(bits, rect.right, rect.bottom, pitch, nullptr, text);
                node->UnlockPixels();
            }
        }
    }
    // The size is restored whether or not the draw succeeded, so fitting does not change later
    // draws.
    size = kept;
    return drawn;
}

// Draws into the node's existing picture without resizing it, so text beyond the picture's edges
// is lost. A node without a picture returns null.
const SRect* CText::DrawInBox(CNode2D* node, const SRect* box, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    if (node == nullptr || !node->HasPicture()) {
        return nullptr;
    }
    int32_t pitch = 0;
    uint8_t* bits = node->LockPixels(&pitch);
    if (bits == nullptr) {
        return nullptr;
    }
    const SRect* drawn = DrawText(bits, node->imageWidth, node->imageHeight, pitch, box, text);
    node->UnlockPixels();
    return drawn;
}
