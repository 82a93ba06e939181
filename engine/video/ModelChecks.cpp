/*
 * Checks a DirectX text model by reading it with the loader's own token, number and comment rules,
 * so the counts and indices it checks are the ones the loader will use. CheckXModel tests the
 * 16-byte header, appends a line end, then runs XReader over the rest. File walks the top-level
 * objects and hands each to Template, Frame, MeshObject, Material or Unknown. Each finished mesh
 * is kept in m_Meshes so that Finish can compare face material indices with material counts once
 * the whole file is read. Any problem throws Refusal, which CheckXModel catches: it removes the
 * appended byte and returns the message, and an empty string means the model passed.
 */
#include "engine/video/ModelChecks.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace {

// The header is "xof ", four unchecked bytes, "txt " and "0032" or "0064", 16 bytes in all;
// reading starts just after it.
constexpr size_t kSmallestModel = 16;
// The loader keeps a polygon's triangulated index count in 16 bits.
constexpr uint32_t kMostPolygonCorners = 0xFFFF / 3;
// Material indices pass through a signed 16-bit value on the way to the mesh buffers.
constexpr uint32_t kMostMaterials = 0x7FFF;
// The loader's table of decimal fractions has an entry for up to 16 decimal digits.
constexpr size_t kMostDecimals = 16;
// The loader builds names and quoted strings a character at a time, in time that grows with the
// square of their length: a 200 kB texture name took seconds. Real names are a few dozen bytes.
constexpr size_t kMostTokenBytes = 1024;

// Thrown inside the reader to refuse the file; caught in CheckXModel.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fixed character set, so the result does not depend on the locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A token as the loader holds it: its text may contain zero bytes, which end the text wherever
// it is compared with a keyword, while the token still counts as one (the file goes on).
struct XToken {
    std::string raw;
    bool empty() const { return raw.empty(); }
    // strcmp stops at the first zero byte, so a token "Mesh\0abc" equals "Mesh".
    bool operator==(const char* keyword) const { return std::strcmp(raw.c_str(), keyword) == 0; }
    bool operator!=(const char* keyword) const { return !(*this == keyword); }
    // Two tokens compare up to the first zero byte of either, and must be of one length.
    bool SameName(const XToken& other) const {
        // "ab\0x" and "ab\0y" are the same name (both 4 bytes, equal up to the zero), while "ab"
        // and "ab\0" differ by length.
        for (size_t i = 0; i < raw.size() && i < other.raw.size(); ++i) {
            if (raw[i] == '\0' || other.raw[i] == '\0') {
                break;
            }
            if (raw[i] != other.raw[i]) {
                return false;
            }
        }
        return raw.size() == other.raw.size();
    }
};

// indexCountPerFace holds (corners - 2) * 3 for each face, triangles is their sum divided by
// three, materials counts the material list's entries, and faceMaterials holds one index per
// triangle.
struct Mesh {
    uint32_t vertices = 0;
    std::vector<uint16_t> indexCountPerFace;
    uint32_t triangles = 0;
    uint32_t materials = 0;
    std::vector<uint32_t> faceMaterials;  // of the last material list
};

// Reads the text the way the library's loader does: the same token, number and comment rules,
// so that the counts and indices checked are the ones the loader will use.
class XReader {
public:
    XReader(const char* begin, const char* end) : m_P(begin), m_End(end) {}

    // The empty token only comes at the end of the input, which ends the file normally; a stray
    // "}" at top level is passed over.
    void File() {
        SkipLine();  // the rest of the header line
        for (;;) {
            const XToken name = Token();
            if (name.empty()) {
                return;
            }
            if (name == "template") {
                Template();
            } else if (name == "Frame") {
                Frame(1);
            } else if (name == "Mesh") {
                MeshObject();
            } else if (name == "Material") {
                // The token after a top-level Material is its name, kept so that a later "{ name
                // }" reference in a material list counts it.
                m_TemplateMaterials.push_back(Token());
                Material();
            } else if (name == "AnimationSet") {
                throw Refusal("animations are not supported");
            } else if (name != "}") {
                Unknown();
            }
        }
    }

    // Checks that need the whole file: the loader builds the meshes after reading all of it.
    void Finish() const {
        // A mesh without materials is treated as having one, so every face index must then be 0:
        // with materials 0 and faceMaterials {0, 1}, the 1 is refused.
        for (const Mesh& mesh : m_Meshes) {
            const uint32_t materials = mesh.materials > 0 ? mesh.materials : 1;
            if (materials > kMostMaterials) {
                throw Refusal("too many materials");
            }
            for (uint32_t index : mesh.faceMaterials) {
                if (index >= materials) {
                    throw Refusal("material index " + std::to_string(index) + " with only " +
                                  std::to_string(materials) + " material(s)");
                }
            }
        }
    }

private:
    // Every counted item takes at least one character, so a count above this can never be met by
    // the file.
    size_t Left() const { return static_cast<size_t>(m_End - m_P); }

    // Consumes up to and including one '\n' or '\r'; after "\r\n" the '\n' is left for SkipSpace
    // to pass over.
    void SkipLine() {
        while (m_P < m_End) {
            const char c = *m_P++;
            if (c == '\n' || c == '\r') {
                return;
            }
        }
    }

    // "//" and "#" both start a comment that runs to the line end.
    bool CommentHere() const { return (m_P[0] == '/' && m_P[1] == '/') || m_P[0] == '#'; }

    void SkipSpace() {
        for (;;) {
            while (m_P < m_End && IsSpace(*m_P)) {
                ++m_P;
            }
            if (m_P >= m_End || !CommentHere()) {
                return;
            }
            SkipLine();
        }
    }

    // A ';', '}', '{' or ',' is a token of its own only when it comes first; otherwise it ends the
    // current token and waits for the next call, so "abc;" gives "abc" and then ";". The result is
    // empty only when nothing but space and comments is left.
    XToken Token() {
        SkipSpace();
        XToken result;
        std::string& token = result.raw;
        while (m_P < m_End && !IsSpace(*m_P)) {
            const char c = *m_P;
            if (c == ';' || c == '}' || c == '{' || c == ',') {
                if (token.empty()) {
                    token.push_back(c);
                    ++m_P;
                }
                break;
            }
            if (token.size() == kMostTokenBytes) {
                throw Refusal("a name longer than " + std::to_string(kMostTokenBytes) + " bytes");
            }
            token.push_back(c);
            ++m_P;
        }
        return result;
    }

    // Moves to the next character that may start a number; the loader then reads on from there
    // without looking at the end of its buffer, so running out of numbers refuses the file.
    void SkipToNumber() {
        while (m_P < m_End && *m_P != '-' && *m_P != '.' && !IsDigit(*m_P)) {
            if (CommentHere()) {
                SkipLine();
            } else {
                ++m_P;
            }
        }
        if (m_P >= m_End) {
            throw Refusal("the numbers run out before the end of an object");
        }
    }

    // Once a step gives less than the value before it, the result is pinned at UINT32_MAX, but the
    // remaining digits are still consumed so the position stays where the loader's would be.
    uint32_t Digits() {
        uint32_t value = 0;
        bool overflow = false;
        while (IsDigit(*m_P)) {
            const uint32_t next = value * 10 + static_cast<uint32_t>(*m_P - '0');
            if (next < value) {
                value = UINT32_MAX;
                overflow = true;
            }
            if (!overflow) {
                value = next;
            }
            ++m_P;
        }
        return value;
    }

    uint32_t Int() {
        SkipToNumber();
        return Digits();
    }

    // A count of items that each take at least one character of what is left of the file.
    uint32_t Count(const char* what) {
        // A count of 5000 with 1200 bytes left is refused before any loop runs for it.
        const uint32_t count = Int();
        if (count > Left()) {
            throw Refusal(std::string("a count of ") + std::to_string(count) + " " + what +
                          " is more than the file holds");
        }
        return count;
    }

    // The loader's decimal reader: integer arithmetic while it is safe, then floating point
    // until the value passes the largest float.
    size_t DecimalDigits() {
        // With a 32-bit unsigned int, safe is 429496719: digits accumulate as integers until the
        // value reaches it, then as a float until it passes FLT_MAX, and any digits after that are
        // left unread. Only the number of digits consumed is returned; the value itself is not
        // needed.
        const char* start = m_P;
        const uint32_t safe = UINT_MAX / 10 - 10;
        uint32_t whole = 0;
        while (IsDigit(*m_P)) {
            if (whole >= safe) {
                break;
            }
            whole = whole * 10 + static_cast<uint32_t>(*m_P - '0');
            ++m_P;
        }
        float value = static_cast<float>(whole);
        while (IsDigit(*m_P)) {
            value = value * 10.0f + static_cast<float>(*m_P - '0');
            ++m_P;
            if (value > FLT_MAX) {
                break;
            }
        }
        return static_cast<size_t>(m_P - start);
    }

    // Reads an optional sign, whole digits, an optional fraction and an optional exponent, as in
    // "-1.25e-3"; the value is dropped, because only the position matters here.
    void Float() {
        SkipToNumber();
        if (*m_P == '-' || *m_P == '+') {
            ++m_P;
        }
        DecimalDigits();
        if (*m_P == '.') {
            ++m_P;
            // "0.12345678901234567" has 17 decimals and is refused.
            if (DecimalDigits() > kMostDecimals) {
                throw Refusal("a number has more decimals than the loader reads");
            }
        }
        if (*m_P == 'e' || *m_P == 'E') {
            ++m_P;
            if (*m_P == '-' || *m_P == '+') {
                ++m_P;
            }
            Digits();
        }
    }

    void Floats(int n) {
        for (int i = 0; i < n; ++i) {
            Float();
        }
    }

    // On any other token the position steps back one character; callers ignore the result, so a
    // missing semicolon is accepted.
    bool OneSemicolon() {
        if (Token() == ";") {
            return true;
        }
        --m_P;
        return false;
    }

    bool TwoSemicolons() {
        for (int k = 0; k < 2; ++k) {
            if (Token() != ";") {
                --m_P;
                return false;
            }
        }
        return true;
    }

    void ClosingBrace(const char* object) {
        if (Token() != "}") {
            throw Refusal(std::string("no closing brace in ") + object);
        }
    }

    // Accepts "{" at once or one name and then "{", so both "Mesh {" and "Mesh body {" open a
    // mesh.
    void Head(const char* object) {
        const XToken nameOrBrace = Token();
        if (nameOrBrace != "{" && Token() != "{") {
            throw Refusal(std::string("no opening brace in ") + object);
        }
    }

    // The closing quote must be followed directly by ';', as in "tex.png"; otherwise the string
    // counts as unfinished.
    void String(const char* object) {
        SkipSpace();
        if (m_P >= m_End || *m_P != '"') {
            throw Refusal(std::string("no string in ") + object);
        }
        ++m_P;
        const char* start = m_P;
        while (m_P < m_End && *m_P != '"') {
            if (static_cast<size_t>(m_P - start) == kMostTokenBytes) {
                throw Refusal("a quoted string in " + std::string(object) + " longer than " +
                              std::to_string(kMostTokenBytes) + " bytes");
            }
            ++m_P;
        }
        if (m_P >= m_End || m_P[1] != ';') {
            throw Refusal(std::string("an unfinished string in ") + object);
        }
        m_P += 2;
    }

    // Skips to the first "{" and then over balanced braces, so "Foo x { a { b } }" is passed over
    // whole.
    void Unknown() {
        for (;;) {
            const XToken token = Token();
            if (token.empty()) {
                throw Refusal("the file ends inside an object");
            }
            if (token == "{") {
                break;
            }
        }
        for (size_t depth = 1; depth > 0;) {
            const XToken token = Token();
            if (token.empty()) {
                throw Refusal("the file ends inside an object");
            }
            if (token == "{") {
                ++depth;
            } else if (token == "}") {
                --depth;
            }
        }
    }

    // After the opening brace and the identifier, the template ends at the first "}".
    void Template() {
        Head("a template");
        Token();  // its identifier
        for (;;) {
            const XToken token = Token();
            if (token == "}") {
                return;
            }
            if (token.empty()) {
                throw Refusal("the file ends inside a template");
            }
        }
    }

    // The top-level frame has depth 1, so frame number kMaxModelFrameDepth + 1 in a chain of
    // nested frames is refused before its recursion begins.
    void Frame(int depth) {
        if (depth > kMaxModelFrameDepth) {
            throw Refusal("frames nested more than " + std::to_string(kMaxModelFrameDepth) +
                          " deep");
        }
        Head("a frame");
        for (;;) {
            const XToken name = Token();
            if (name.empty()) {
                throw Refusal("the file ends inside a frame");
            }
            if (name == "}") {
                return;
            }
            if (name == "Frame") {
                Frame(depth + 1);
            } else if (name == "FrameTransformMatrix") {
                Head("a frame matrix");
                // The sixteen numbers of a 4x4 matrix.
                Floats(16);
                OneSemicolon();
                OneSemicolon();
                ClosingBrace("a frame matrix");
            } else if (name == "Mesh") {
                MeshObject();
            } else {
                Unknown();
            }
        }
    }

    // The layout is a vertex count and three floats for each vertex, then a face count and, per
    // face, a corner count followed by that many vertex indices. A face "4;0,1,2,3;" adds 6
    // indices and 2 triangles.
    void MeshObject() {
        Head("a mesh");
        Mesh mesh;
        mesh.vertices = Count("vertices");
        for (uint32_t i = 0; i < mesh.vertices; ++i) {
            Floats(3);
        }
        TwoSemicolons();
        const uint32_t faces = Count("faces");
        mesh.indexCountPerFace.reserve(faces);
        for (uint32_t k = 0; k < faces; ++k) {
            const uint32_t corners = Int();
            if (corners < 3) {
                throw Refusal("a face with fewer than three corners");
            }
            // Each corner index needs at least one character of the rest of the file.
            if (corners > kMostPolygonCorners || corners > Left()) {
                throw Refusal("a face with " + std::to_string(corners) + " corners");
            }
            for (uint32_t f = 0; f < corners; ++f) {
                const uint32_t index = Int();
                if (index >= mesh.vertices) {
                    throw Refusal("face index " + std::to_string(index) + " with only " +
                                  std::to_string(mesh.vertices) + " vertices");
                }
            }
            // The cast cannot truncate, because corners is at most kMostPolygonCorners.
            mesh.indexCountPerFace.push_back(static_cast<uint16_t>((corners - 2) * 3));
            mesh.triangles += corners - 2;
        }
        TwoSemicolons();
        for (;;) {
            const XToken name = Token();
            if (name.empty()) {
                throw Refusal("the file ends inside a mesh");
            }
            if (name == "}") {
                break;
            }
            if (name == "MeshNormals") {
                Normals(mesh);
            } else if (name == "MeshTextureCoords") {
                Head("texture coordinates");
                const uint32_t coords = Count("texture coordinates");
                // Exactly one pair of coordinates for each vertex.
                if (coords != mesh.vertices) {
                    throw Refusal(std::to_string(coords) + " texture coordinates for " +
                                  std::to_string(mesh.vertices) + " vertices");
                }
                for (uint32_t i = 0; i < coords; ++i) {
                    Floats(2);
                }
                TwoSemicolons();
                ClosingBrace("texture coordinates");
            } else if (name == "MeshVertexColors") {
                Head("vertex colours");
                const uint32_t colours = Count("vertex colours");
                // Each entry is a vertex index followed by four colour numbers.
                for (uint32_t i = 0; i < colours; ++i) {
                    if (Int() >= mesh.vertices) {
                        throw Refusal("a vertex colour for a vertex that does not exist");
                    }
                    Floats(4);
                    OneSemicolon();
                    OneSemicolon();
                }
                OneSemicolon();
                ClosingBrace("vertex colours");
            } else if (name == "MeshMaterialList") {
                MaterialList(mesh);
            } else if (name == "DeclData" || name == "FVFData" || name == "XSkinMeshHeader" ||
                       name == "SkinWeights") {
                // c_str() ends the name at its first zero byte.
                throw Refusal(std::string(name.raw.c_str()) + " is not supported");
            } else {
                Unknown();
            }
        }
        // A mesh is recorded only after its closing brace, so Finish never sees a half-read mesh.
        m_Meshes.push_back(std::move(mesh));
    }

    // There may be fewer normal faces than mesh faces, but each must have the same corner count as
    // the mesh face at its position.
    void Normals(const Mesh& mesh) {
        Head("normals");
        const uint32_t normals = Count("normals");
        for (uint32_t i = 0; i < normals; ++i) {
            Floats(3);
        }
        TwoSemicolons();
        const uint32_t faces = Int();
        if (faces > mesh.indexCountPerFace.size()) {
            throw Refusal(std::to_string(faces) + " normal faces for " +
                          std::to_string(mesh.indexCountPerFace.size()) + " faces");
        }
        for (uint32_t k = 0; k < faces; ++k) {
            const uint32_t corners = Int();
            // A mesh face with 4 corners stores 6, so a normal face with 3 corners (giving 3) is
            // refused.
            if (corners < 3 || (corners - 2) * 3 != mesh.indexCountPerFace[k]) {
                throw Refusal("normal faces that do not match the mesh's faces");
            }
            for (uint32_t h = 0; h < corners; ++h) {
                const uint32_t index = Int();
                if (index >= normals) {
                    throw Refusal("normal index " + std::to_string(index) + " with only " +
                                  std::to_string(normals) + " normals");
                }
            }
        }
        TwoSemicolons();
        ClosingBrace("normals");
    }

    // Faces after the first `given` reuse the last index read, and every triangle of a face gets
    // that face's index. For a quad and a triangle with given 1 and index 2, faceMaterials becomes
    // {2, 2, 2}, and declared must be above 2.
    void MaterialList(Mesh& mesh) {
        Head("a material list");
        const uint32_t declared = Count("materials");
        const uint32_t given = Int();
        mesh.faceMaterials.assign(mesh.triangles, 0);
        uint32_t index = 0;
        size_t at = 0;
        for (size_t face = 0; face < mesh.indexCountPerFace.size(); ++face) {
            if (face < given) {
                index = Int();
                if (index >= declared) {
                    throw Refusal("material index " + std::to_string(index) + " with " +
                                  std::to_string(declared) + " material(s) declared");
                }
            }
            for (uint32_t k = 0; k < mesh.indexCountPerFace[face] / 3u; ++k) {
                if (at < mesh.faceMaterials.size()) {
                    mesh.faceMaterials[at++] = index;
                }
            }
        }
        // A ';' right after the last index is taken here, before the token loop.
        if (*m_P == ';') {
            ++m_P;
        }
        for (;;) {
            const XToken name = Token();
            if (name.empty()) {
                throw Refusal("the file ends inside a material list");
            }
            if (name == "}") {
                return;
            }
            // A "{ name }" reference counts one material for each template material of that name,
            // so duplicated names count more than once.
            if (name == "{") {
                const XToken reference = Token();
                for (const XToken& known : m_TemplateMaterials) {
                    if (known.SameName(reference)) {
                        ++mesh.materials;
                    }
                }
                Token();  // its closing brace
            } else if (name == "Material") {
                ++mesh.materials;
                Material();
            } else if (name != ";") {
                Unknown();
            }
            // Checked after each entry, so the count cannot keep growing once it is too large.
            if (mesh.materials > kMostMaterials) {
                throw Refusal("too many materials");
            }
        }
    }

    // A fixed layout: four diffuse numbers, the power, three specular and three emissive numbers,
    // then optional sub-objects up to "}".
    void Material() {
        Head("a material");
        Floats(4);  // diffuse colour
        OneSemicolon();
        OneSemicolon();
        Float();    // power
        Floats(3);  // specular colour
        OneSemicolon();
        OneSemicolon();
        Floats(3);  // emissive colour
        OneSemicolon();
        OneSemicolon();
        for (;;) {
            const XToken token = Token();
            if (token.empty()) {
                throw Refusal("the file ends inside a material");
            }
            if (token == "}") {
                return;
            }
            // Compared whole, zero bytes and all, regardless of case.
            std::string name = token.raw;
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            // Both names lowercased, so "TextureFilename" and "TEXTUREFILENAME" match.
            if (name == "texturefilename" || name == "normalmapfilename") {
                Head("a texture name");
                String("a texture name");
                ClosingBrace("a texture name");
            } else {
                Unknown();
            }
        }
    }

    const char* m_P;
    const char* m_End;
    // Names of top-level materials, in file order, for references inside material lists.
    std::vector<XToken> m_TemplateMaterials;
    std::vector<Mesh> m_Meshes;
};

}  // namespace

// "a.X" and ".x" qualify; "x" does not, because it has no dot before the last character.
bool IsXModelName(const std::string& name) {
    return name.size() >= 2 && name[name.size() - 2] == '.' &&
           (name.back() == 'x' || name.back() == 'X');
}

// The header is checked in order: the magic, the text format, then the number size; bytes 4 to 7
// are not looked at.
std::string CheckXModel(std::vector<uint8_t>& bytes) {
    if (bytes.size() < kSmallestModel) {
        return "the model file is too short";
    }
    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (std::memcmp(text, "xof ", 4) != 0) {
        return "not a DirectX model file";
    }
    if (std::memcmp(text + 8, "txt ", 4) != 0) {
        return "only DirectX text models are supported";
    }
    if (std::memcmp(text + 12, "0032", 4) != 0 && std::memcmp(text + 12, "0064", 4) != 0) {
        return "the model's number size is not supported";
    }
    // The loader reads numbers and comments on until a character ends them, wherever its
    // buffer ends: a final line end keeps every such read inside it.
    bytes.push_back('\n');
    // The pointer is taken after the push_back, because the push can move the bytes to a new
    // buffer.
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    XReader reader(begin + kSmallestModel, begin + bytes.size());
    try {
        reader.File();
        reader.Finish();
    } catch (const Refusal& refusal) {
        // On refusal the appended line end is removed, so the bytes come back as they were given;
        // on success it stays, for the loader.
        bytes.pop_back();
        return refusal.what();
    }
    return "";
}
