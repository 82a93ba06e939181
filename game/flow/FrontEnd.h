// The front end: the options screen between games, the rules screen and, through Attract.h, the
// attract videos on the television.
#pragma once

#include <cstdint>
#include <string>

#include "game/flow/Attract.h"

class CNode2D;

// Where an item stands: its centre in design coordinates (800 x 600).
struct SFrontEndPlacement {
    const char* name;
    float x;
    float y;
};

// The options screen's items (layers 0 and 2). The buttons a player presses are read from here
// (by tests and the automatic player too).
inline constexpr SFrontEndPlacement kOptionsLayout[] = {
    {"OptionsScreen", 399, 299},    {"BankTextIcon", 78, 42},     {"BankText", 78, 43},
    {"CreditTextIcon", 720, 39},    {"CreditText", 720, 42},      {"MenuButton", 110, 546},
    {"InfoButton", 388, 531},       {"PlayButton", 670, 536},     {"InsertCoin", 670, 536},
    {"HighScoresButton", 633, 418}, {"PartySign", 92, 383},       {"PartySign#P", 68, 396},
    {"PartySign#A", 87, 386},       {"PartySign#R", 102, 375},    {"PartySign#T", 115, 366},
    {"PartySign#Y", 130, 361},      {"HousePinkLight", 631, 135}, {"HouseYellowLight", 737, 180},
    {"HouseGreenLight", 624, 186},  {"HouseBlueLight", 688, 215},
};

// The rules screen (layer 1), all centred at x = 399.
inline constexpr SFrontEndPlacement kRulesLayout[] = {
    {"RulesBackground", 399, 256}, {"RulesTitle", 399, 56},   {"RulesFire#1", 399, 414},
    {"RulesFire#2", 399, 472},     {"RulesReturn", 399, 561},
};

// The rules screen's flame burst is set off by a press inside this rectangle (inclusive).
inline constexpr int32_t kFlameBurstLeft = 682;
inline constexpr int32_t kFlameBurstTop = 521;
inline constexpr int32_t kFlameBurstRight = 726;
inline constexpr int32_t kFlameBurstBottom = 549;

// The position of a named item of the two tables; false when it is in neither.
bool FrontEndPosition(const char* name, float& x, float& y);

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
