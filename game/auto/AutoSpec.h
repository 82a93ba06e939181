// How the automatic player plays: the SPEC of "--autoplay", a comma-separated list of
// NAME=VALUE, each with a default.
#pragma once

#include <string>

enum class EOfferPolicy { Take, Leave, Smart };

struct SAutoSpec {
    // Chance of answering a question right.
    double skill = 0.7;
    // Seconds before the player acts on something new; each wait is drawn from half to one and a
    // half times this.
    double react = 0.5;
    // Chance of remembering a piece once shown (memory games, the prize round's cards).
    double memory = 0.7;
    EOfferPolicy offer = EOfferPolicy::Smart;
    // Whether the player uses pass, remove answer and try again.
    bool helps = true;
    // What the player types at name entry (letters only count; at most eight are taken).
    std::string name = "AUTO";
};

// Parses `text` (empty: every default). False with a message in `error` for an unknown name,
// a value out of range or a malformed item.
bool ParseAutoSpec(const std::string& text, SAutoSpec& spec, std::string& error);

// The settings as text that ParseAutoSpec reads back to the same values.
std::string FormatAutoSpec(const SAutoSpec& spec);
