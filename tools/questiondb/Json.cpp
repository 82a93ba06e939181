/*
 * Reads a whole JSON text into a qjson::Value tree by recursive descent. Parse builds a Parser
 * over the text, and the Parser moves one offset forward through it. Document skips whitespace,
 * reads one value and accepts nothing but whitespace after it. ParseValue picks the object, array,
 * string, literal or number reader from the first character, and the container readers call back
 * into ParseValue one level deeper. Every reader returns false on the first problem, and Fail
 * keeps only that first message with its offset.
 */
#include "Json.h"

#include <cstdlib>
#include <cstring>

#include "Text.h"

namespace qjson {

// Searches the members in order, so with a duplicated name the first occurrence wins; a value that
// is not an object gives null rather than failing.
const Value* Value::Find(const std::string& name) const {
    if (kind != Kind::Object) {
        return nullptr;
    }
    for (const auto& [key, value] : members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

namespace {

// Holds only a reference to the text, so the string passed in must outlive the parser; m_At is the
// one cursor that every reader advances.
class Parser {
public:
    explicit Parser(const std::string& text) : m_Text(text) {}

    bool Document(Value& out) {
        SkipSpace();
        if (!ParseValue(out, 0)) {
            return false;
        }
        SkipSpace();
        // Trailing whitespace is accepted, but anything else, such as a second value, fails the
        // whole document.
        return m_At == m_Text.size() || Fail("text after the value");
    }

    std::string error;

private:
    // Records only the first failure: a failure unwinds through several readers that may each call
    // Fail, and later messages would hide the real cause. It always returns false so it can end a
    // return expression.
    bool Fail(const char* message) {
        if (error.empty()) {
            error = "offset " + std::to_string(m_At) + ": " + message;
        }
        return false;
    }

    void SkipSpace() {
        while (m_At < m_Text.size() && strchr(" \t\r\n", m_Text[m_At]) != nullptr) {
            ++m_At;
        }
    }

    // compare past the end of the text sees a shorter string and reports a mismatch instead of
    // reading out of range, so "tru" at the end of the text fails.
    bool Literal(const char* word) {
        const size_t length = strlen(word);
        if (m_Text.compare(m_At, length, word) != 0) {
            return Fail("unknown word");
        }
        m_At += length;
        return true;
    }

    bool ParseValue(Value& out, int depth) {
        // depth is 0 for the document's value and grows by one for each enclosing array or object,
        // so nesting beyond kMaxDepth is refused before any further recursion.
        if (depth > kMaxDepth) {
            return Fail("nested too deeply");
        }
        if (m_At >= m_Text.size()) {
            return Fail("unexpected end");
        }
        const char c = m_Text[m_At];
        if (c == '{') {
            return ParseObject(out, depth);
        }
        if (c == '[') {
            return ParseArray(out, depth);
        }
        if (c == '"') {
            out.kind = Value::Kind::String;
            return ParseString(out.text);
        }
        if (c == 't') {
            out.kind = Value::Kind::Bool;
            out.boolean = true;
            return Literal("true");
        }
        if (c == 'f') {
            // boolean keeps its default false, which holds because Parse starts from a fresh Value
            // and the containers append fresh ones.
            out.kind = Value::Kind::Bool;
            return Literal("false");
        }
        if (c == 'n') {
            out.kind = Value::Kind::Null;
            return Literal("null");
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return ParseNumber(out);
        }
        return Fail("unexpected character");
    }

    bool ParseNumber(Value& out) {
        const size_t start = m_At;
        // Collects the longest run of characters that can appear in a number, then requires strtod
        // to use all of it: "12.5e3" passes, while "1.2.3" or a lone "-" leaves characters unread
        // and fails.
        while (m_At < m_Text.size() && strchr("+-0123456789.eE", m_Text[m_At]) != nullptr) {
            ++m_At;
        }
        const std::string number = m_Text.substr(start, m_At - start);
        char* end = nullptr;
        out.kind = Value::Kind::Number;
        out.number = strtod(number.c_str(), &end);
        return (end != nullptr && *end == '\0') || Fail("bad number");
    }

    bool Hex4(unsigned& value) {
        // Checked before reading so that a truncated escape at the end of the text cannot read
        // past it.
        if (m_Text.size() - m_At < 4) {
            return Fail("short \\u escape");
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            // The cursor moves past each digit as it is read, so the error offset for a bad digit
            // points just after that digit.
            const char h = m_Text[m_At++];
            value <<= 4;
            if (h >= '0' && h <= '9') {
                value |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                value |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                value |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return Fail("bad \\u escape");
            }
        }
        return true;
    }

    bool ParseString(std::string& out) {
        ++m_At;  // opening quote
        // points is filled only to validate the finished string; the result that is kept is the
        // UTF-8 bytes in raw.
        std::u32string points;
        std::string raw;
        while (true) {
            if (m_At >= m_Text.size()) {
                return Fail("unterminated string");
            }
            const char c = m_Text[m_At];
            if (c == '"') {
                ++m_At;
                break;
            }
            // JSON requires bytes below 0x20 to be escaped, so a literal newline inside a string
            // fails.
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail("control character in a string");
            }
            if (c != '\\') {
                // Unescaped bytes are copied unchanged; whether they form valid UTF-8 is checked
                // once the whole string has been read.
                raw += c;
                ++m_At;
                continue;
            }
            if (++m_At >= m_Text.size()) {
                return Fail("unterminated escape");
            }
            const char e = m_Text[m_At++];
            switch (e) {
                case '"':
                    raw += '"';
                    break;
                case '\\':
                    raw += '\\';
                    break;
                case '/':
                    raw += '/';
                    break;
                case 'b':
                    raw += '\b';
                    break;
                case 'f':
                    raw += '\f';
                    break;
                case 'n':
                    raw += '\n';
                    break;
                case 'r':
                    raw += '\r';
                    break;
                case 't':
                    raw += '\t';
                    break;
                case 'u': {
                    unsigned unit = 0;
                    if (!Hex4(unit)) {
                        return false;
                    }
                    char32_t point = unit;
                    if (unit >= 0xd800 && unit <= 0xdbff) {
                        unsigned low = 0;
                        if (m_Text.compare(m_At, 2, "\\u") != 0) {
                            return Fail("lone surrogate");
                        }
                        m_At += 2;
                        if (!Hex4(low)) {
                            return false;
                        }
                        if (low < 0xdc00 || low > 0xdfff) {
                            return Fail("lone surrogate");
                        }
                        point = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
                        return Fail("lone surrogate");
                    }
                    // Each escape becomes its UTF-8 bytes, so the escaped and unescaped forms of
                    // the same character give identical output.
                    raw += qtext::EncodeUtf8(std::u32string(1, point));
                    break;
                }
                default:
                    return Fail("unknown escape");
            }
        }
        // Validates the escaped and raw bytes together, so a stray non-UTF-8 byte copied from the
        // input rejects the whole string.
        if (!qtext::DecodeUtf8(raw, points)) {
            return Fail("string is not valid UTF-8");
        }
        out = std::move(raw);
        return true;
    }

    bool ParseArray(Value& out, int depth) {
        out.kind = Value::Kind::Array;
        ++m_At;
        SkipSpace();
        // The empty array is handled before the loop because the loop expects a value first; as a
        // result "[1,]" fails, since a value is required after each comma.
        if (m_At < m_Text.size() && m_Text[m_At] == ']') {
            ++m_At;
            return true;
        }
        while (true) {
            SkipSpace();
            // The element is appended before parsing so it is filled in place; on failure it stays
            // half-built, but the whole parse returns false anyway.
            out.items.emplace_back();
            if (!ParseValue(out.items.back(), depth + 1)) {
                return false;
            }
            SkipSpace();
            if (m_At >= m_Text.size()) {
                return Fail("unterminated array");
            }
            if (m_Text[m_At] == ',') {
                ++m_At;
                continue;
            }
            if (m_Text[m_At] == ']') {
                ++m_At;
                return true;
            }
            return Fail("expected , or ]");
        }
    }

    bool ParseObject(Value& out, int depth) {
        out.kind = Value::Kind::Object;
        ++m_At;
        SkipSpace();
        if (m_At < m_Text.size() && m_Text[m_At] == '}') {
            ++m_At;
            return true;
        }
        while (true) {
            SkipSpace();
            // Member names must be strings, so "{a:1}" fails here.
            if (m_At >= m_Text.size() || m_Text[m_At] != '"') {
                return Fail("expected a member name");
            }
            std::string name;
            if (!ParseString(name)) {
                return false;
            }
            SkipSpace();
            if (m_At >= m_Text.size() || m_Text[m_At] != ':') {
                return Fail("expected :");
            }
            ++m_At;
            SkipSpace();
            // Members keep their text order, and duplicate names are all kept.
            out.members.push_back(Member{std::move(name), Value{}});
            if (!ParseValue(out.members.back().value, depth + 1)) {
                return false;
            }
            SkipSpace();
            if (m_At >= m_Text.size()) {
                return Fail("unterminated object");
            }
            if (m_Text[m_At] == ',') {
                ++m_At;
                continue;
            }
            if (m_Text[m_At] == '}') {
                ++m_At;
                return true;
            }
            return Fail("expected , or }");
        }
    }

    const std::string& m_Text;
    size_t m_At = 0;
};

}  // namespace

bool Parse(const std::string& text, Value& out, std::string* error) {
    Parser parser(text);
    // The output is reset first, so after a failure it holds only what this call parsed and never
    // values left from an earlier tree; the message is copied out only when error is non-null.
    out = Value{};
    if (!parser.Document(out)) {
        if (error != nullptr) {
            *error = parser.error;
        }
        return false;
    }
    return true;
}

}  // namespace qjson
