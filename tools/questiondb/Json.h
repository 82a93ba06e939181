// A small JSON reader for question exports: the whole document into a tree of values. Strings
// come out as UTF-8. Nesting is limited so that hostile input cannot exhaust the stack.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qjson {

struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    // A vector of a type still being defined is allowed; a pair of one is not.
    std::vector<Member> members;

    // Member of an object by name, or null.
    const Value* Find(const std::string& name) const;
    bool IsString() const { return kind == Kind::String; }
};

struct Member {
    std::string name;
    Value value;
};

constexpr int kMaxDepth = 64;

// False with *error ("offset N: ...") when the text is not one JSON value.
bool Parse(const std::string& text, Value& out, std::string* error);

}  // namespace qjson
