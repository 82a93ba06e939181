// The front end: the options screen, the rules screen and the attract videos.
#pragma once

#include <cstdint>
#include <string>

class CNode2D;

// An item of a screen and where it stands; the automatic player presses the same places.
struct SPlacement {
    const char* name;
    float x;
    float y;
};

// Where the options screen's items stand (centres, design coordinates).
constexpr SPlacement kOptionsLayout[] = {
    {"OptionsScreen", 399, 299},    {"BankTextIcon", 78, 42},     {"BankText", 78, 43},
    {"CreditTextIcon", 720, 39},    {"CreditText", 720, 42},      {"MenuButton", 110, 546},
    {"InfoButton", 388, 531},       {"PlayButton", 670, 536},     {"InsertCoin", 670, 536},
    {"HighScoresButton", 633, 418}, {"PartySign", 92, 383},       {"PartySign#P", 68, 396},
    {"PartySign#A", 87, 386},       {"PartySign#R", 102, 375},    {"PartySign#T", 115, 366},
    {"PartySign#Y", 130, 361},      {"HousePinkLight", 631, 135}, {"HouseYellowLight", 737, 180},
    {"HouseGreenLight", 624, 186},  {"HouseBlueLight", 688, 215},
};

// The rules screen, all centred at x = 399 on its own layer.
constexpr SPlacement kRulesLayout[] = {
    {"RulesBackground", 399, 256}, {"RulesTitle", 399, 56},   {"RulesFire#1", 399, 414},
    {"RulesFire#2", 399, 472},     {"RulesReturn", 399, 561},
};

// The attract list: video file names, one a line, in the data folder.
inline constexpr const char* kAttractListFile = "attractlist.txt";

// Runs the front end's frame loop. True when a game was bought (its price already taken through
// the platform); false when no game is wanted or the engine's quit request is set.
bool RunFrontEnd();

// A money amount as the options screen shows it: "\xA3%d.%02d" (pounds and pence, the pound
// sign as the Latin-1 byte), also below one pound.
std::string FrontEndMoneyText(int32_t pence);

// Builds the front-end and rules items and the group "Options2D" during the scene set-up.
void BuildFrontEndItems();
// Clears the parameter blocks the front-end buttons' animations share.
void ClearButtonAnimations();
// Clears the attract state (no video chosen, nothing playing).
void ClearAttractState();
// Per-frame callback of the full-screen video node ("FullScreenVideo#1"): shows each new frame
// of its video ("FullScreenVideo#2").
bool FullScreenVideoFrame(CNode2D* node);
