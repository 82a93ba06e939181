// CText: a font and drawing settings that render formatted text into a 2D node's picture.
//
// Two kinds of font: TrueType (drawn with cairo on FreeType, families found through
// fontconfig) with optional shadow, outline, gradient or picture fill; and a bitmap font cut
// from one picture holding the characters stacked vertically (the credit and bank digits).
// Texts are 8-bit Latin-1 (the pound sign is byte 163). Node pictures are 32-bit ARGB with
// straight alpha; cairo's premultiplied pixels are converted on the way in and out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Eng.h"

class CNode2D;

class CText {
public:
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeTrueType = 1;
    static constexpr int32_t kModeBitmap = 2;
    static constexpr int32_t kMaxOutline = 2;
    static constexpr size_t kMaxText = 4096;
    static constexpr int32_t kFittedSizeLimit = 256;
    static constexpr int32_t kFallbackSteps = 1024;
    static constexpr const char* kDefaultFace = "Arial";
    static constexpr const char* kGenericFamily = "sans-serif";

    enum Alignment : int32_t { kNear = 0, kCentre = 1, kFar = 2 };
    enum GradientDirection : int32_t {
        kHorizontal = 3,
        kVertical = 4,
        kForwardDiagonal = 5,
        kBackwardDiagonal = 6
    };

    struct Size {
        int32_t width;
        int32_t height;
    };

    CText();
    ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    // "file.ttf::Family", a font file (its first family), or null for the installed "Arial".
    void SetFont(const char* specification, int32_t size);
    // Bitmap font cut automatically (one cell per character, stacked vertically).
    bool SetBitmapFont(const char* picture, const char* password, const char* characters);
    // Bitmap font with one rectangle per character.
    bool SetBitmapFont(const char* picture, const char* password, const char* characters,
                       const SRect* rectangles);

    Size Measure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Resizes the node's picture to the text and draws it; null when there is nothing to draw.
    const SRect* DrawToNode(CNode2D* node, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Picks the largest even size below 256 whose text stays within the maxima (-1 = none).
    const SRect* DrawToNodeFitted(CNode2D* node, int32_t maxWidth, int32_t maxHeight,
                                  const char* format, ...) __attribute__((format(printf, 5, 6)));
    // Draws into the node's existing picture within `box` (right or bottom -1 = unbounded).
    const SRect* DrawInBox(CNode2D* node, const SRect* box, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Draws into 32-bit ARGB pixels (straight alpha).
    const SRect* Draw(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                      const SRect* box, const char* format, ...)
        __attribute__((format(printf, 7, 8)));

    int32_t mode = kModeNone;
    int32_t size = 0;
    int32_t style = 0;  // 1 = bold
    uint32_t colour = 0xFF000000u;
    int32_t spacing = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool shadow = false;
    uint32_t shadowColour = 0xFF000000u;
    int32_t shadowX = 0;
    int32_t shadowY = 0;
    int32_t alignment = kNear;
    bool alphaOutput = true;
    bool outline = false;
    uint32_t outlineColour = 0xFF000000u;
    int32_t outlineX = 0;
    int32_t outlineY = 0;
    bool verticalCentring = false;
    bool centreLines = false;
    bool gradient = false;
    uint32_t gradientColour1 = 0xFFFFFFFFu;
    uint32_t gradientColour2 = 0xFF000000u;
    int32_t gradientDirection = kVertical;
    bool pictureFill = false;
    std::string picturePath;
    bool smooth = true;
    bool valid = false;

    const std::string& FaceName() const { return m_FaceName; }
    const std::string& FontFile() const { return m_FontFile; }
    int32_t MeasuredWidth() const { return m_Measured.width; }
    int32_t MeasuredHeight() const { return m_Measured.height; }
    const SRect& DrawnRect() const { return m_Drawn; }
    int32_t TallestGlyph() const { return m_Tallest; }

    struct Glyph {
        uint8_t character;
        SRect rect;
    };
    const std::vector<Glyph>& Glyphs() const { return m_Glyphs; }

    // Whether the TrueType face in use came from the font file (false: a substitute family).
    bool UsesFontFile();
    // The size the text-mode fall-back drew at last (0 before any such draw).
    int32_t FallbackSize() const { return m_FallbackSize; }

private:
    struct FontFace;

    std::string Format(const char* format, va_list args) const;
    Size MeasureText(const std::string& text);
    Size MeasureBitmap(const std::string& text) const;
    const SRect* DrawText(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                          const SRect* box, const std::string& text);
    const SRect* DrawTrueType(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                              const SRect* box, const std::string& text);
    // Text-mode fall-back for a font file that is no font: word-wrapped "Arial", shrunk until
    // it fits the box.
    const SRect* DrawFallback(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                              const SRect* box, const std::string& text);
    const SRect* DrawBitmap(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                            const SRect* box, const std::string& text);
    const SRect* DrawToNodeText(CNode2D* node, const std::string& text);
    FontFace* Face();
    int32_t Advance(uint8_t character) const;
    const Glyph* FindGlyph(uint8_t character) const;
    bool LoadFontPicture(const char* picture, const char* password);

    std::string m_FaceName;
    std::string m_FontFile;
    Size m_Measured = {0, 0};
    SRect m_Drawn = {0, 0, 0, 0};
    std::unique_ptr<CNode2D> m_Picture;
    std::vector<Glyph> m_Glyphs;
    int32_t m_Tallest = 0;
    int32_t m_FallbackSize = 0;
    std::unique_ptr<FontFace> m_Face;
};
