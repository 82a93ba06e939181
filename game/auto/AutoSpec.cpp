/*
 * Turns the "--autoplay" text into an SAutoSpec and back. ParseAutoSpec splits the text on commas,
 * skips empty items, checks each NAME=VALUE against its allowed values or range, and fills a local
 * copy that is stored into `spec` only once every item has passed. FormatAutoSpec writes every
 * setting, numbers at full precision, in the form ParseAutoSpec reads.
 */
#include "game/auto/AutoSpec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Upper bound for react, in seconds.
constexpr double kLongestReact = 60.0;
constexpr size_t kLongestName = 64;

// The whole value must be one number within [low, high]: "0.5x" fails on the trailing text, an
// overflow fails on errno, and NaN fails because every comparison with it is false.
bool ParseFraction(const std::string& value, double low, double high, double& out) {
    if (value.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(value.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0' || !(number >= low && number <= high)) {
        return false;
    }
    out = number;
    return true;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

bool ParseAutoSpec(const std::string& text, SAutoSpec& spec, std::string& error) {
    // Starts from the defaults, so items left out keep them, and a repeated name keeps its last
    // value.
    SAutoSpec parsed;
    size_t at = 0;
    while (at < text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string item = text.substr(at, comma - at);
        // After the last item `at` passes the end and the loop stops: in "skill=1," the trailing
        // comma leaves an empty item, which is skipped.
        at = comma + 1;
        if (item.empty()) {
            continue;
        }
        // Only the first '=' splits, so "name=a=b" gives the value "a=b".
        const size_t equals = item.find('=');
        if (equals == std::string::npos) {
            error = "item " + Quoted(item) + " is not NAME=VALUE";
            return false;
        }
        const std::string name = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        if (name == "skill" || name == "memory") {
            double& target = name == "skill" ? parsed.skill : parsed.memory;
            if (!ParseFraction(value, 0.0, 1.0, target)) {
                error = name + " needs a number from 0 to 1, not " + Quoted(value);
                return false;
            }
        } else if (name == "react") {
            if (!ParseFraction(value, 0.0, kLongestReact, parsed.react)) {
                error = "react needs seconds from 0 to 60, not " + Quoted(value);
                return false;
            }
        } else if (name == "offer") {
            if (value == "take") {
                parsed.offer = EOfferPolicy::Take;
            } else if (value == "leave") {
                parsed.offer = EOfferPolicy::Leave;
            } else if (value == "smart") {
                parsed.offer = EOfferPolicy::Smart;
            } else {
                error = "offer needs take, leave or smart, not " + Quoted(value);
                return false;
            }
        } else if (name == "helps") {
            if (value == "on") {
                parsed.helps = true;
            } else if (value == "off") {
                parsed.helps = false;
            } else {
                error = "helps needs on or off, not " + Quoted(value);
                return false;
            }
        } else if (name == "name") {
            // Compares the length in bytes, not letters.
            if (value.size() > kLongestName) {
                error = "name is longer than 64 characters";
                return false;
            }
            parsed.name = value;
        } else {
            error = "unknown item " + Quoted(name) + " (skill, react, memory, offer, helps, name)";
            return false;
        }
    }
    spec = parsed;
    return true;
}

std::string FormatAutoSpec(const SAutoSpec& spec) {
    char numbers[128];
    // %.17g prints enough digits for a double to read back exactly; three such numbers with their
    // labels fit in 128 characters.
    std::snprintf(numbers, sizeof numbers, "skill=%.17g,react=%.17g,memory=%.17g", spec.skill,
                  spec.react, spec.memory);
    const char* offer = spec.offer == EOfferPolicy::Take    ? "take"
                        : spec.offer == EOfferPolicy::Leave ? "leave"
                                                            : "smart";
    return std::string(numbers) + ",offer=" + offer + ",helps=" + (spec.helps ? "on" : "off") +
           ",name=" + spec.name;
}
