// State Question: one question on the slab that lifts off the board.
//
// The board segment landed on rises in front of the camera as a slab with the question and three
// or four shuffled answers drawn on it; the player has 15 seconds to touch an answer. Helps while
// it is shown: pass (a new question on the same slab), remove answer (one wrong answer greys out)
// and try again (a wrong answer is forgiven). The steps run in the order 0 set-up, 3 slab
// arriving, 1 answering, 2 slab returning, 4 award.
//
// The tables below are the slab's geometry: the texts' rectangles on the slab's 512-pixel
// picture, the answers' touch areas on the screen (the automatic player clicks them), and where
// the marks go. Rectangles are (left, top, right, bottom); text rectangles end before their right
// and bottom, touch areas include their edges (CEng::PointInRect).
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Eng.h"
#include "game/play/CurrentGame.h"

class CNode2D;

// The slab's picture: the segment's own picture with the question panel drawn over it.
inline constexpr int32_t kSlabPictureSize = 512;
inline constexpr const char* kQuestionPanel = "TexPack.tid>>Q3 area-resize.png";
inline constexpr const char* kFourthAnswerBar = "TexPack.tid>>4answerbar.png";
inline constexpr int32_t kQuestionPanelTop = 78;
inline constexpr int32_t kFourthAnswerBarTop = 344;

// Texts, on the slab's picture.
inline constexpr SRect kQuestionTextRect = {78, 89, 435, 155};
inline constexpr std::array<SRect, kAnswerSlots> kAnswerTextRects = {{
    {72, 176, 440, 218},
    {68, 232, 445, 277},
    {66, 291, 449, 336},
    {64, 350, 454, 395},
}};

// Where a touch picks an answer, in logical screen pixels (800 x 600). They do not overlap, so a
// touch reaches one answer at most.
inline constexpr std::array<SRect, kAnswerSlots> kAnswerTouchAreas = {{
    {361, 223, 710, 282},
    {358, 305, 716, 360},
    {356, 382, 723, 432},
    {360, 456, 725, 514},
}};

// The help icons the player touches during a question, in logical screen pixels: the pictures'
// rectangles as the in-game display places them (centred on the icon's position). Try again is
// never touched: it is spent by a wrong answer while the player holds one. The pass and
// remove-answer icons are pressed through their items ("PassIcon", "RemoveAnswerIcon").
struct SHelpTouchArea {
    const char* item;
    SRect area;
};
inline constexpr SHelpTouchArea kPassTouchArea = {"PassIcon", {703, 225, 799, 321}};
inline constexpr SHelpTouchArea kRemoveAnswerTouchArea = {"RemoveAnswerIcon", {695, 114, 795, 224}};
inline constexpr SHelpTouchArea kTryAgainTouchArea = {"TryAgainIcon", {693, 7, 793, 107}};

// Rows (slab picture y) the marks are centred on, per answer slot: correct 16 pixels higher, try
// again 4 pixels higher, wrong on the row; the pass mark has rows of its own.
inline constexpr std::array<int32_t, kAnswerSlots> kAnswerMarkRows = {203, 261, 320, 382};
inline constexpr std::array<int32_t, kAnswerSlots> kPassMarkRows = {196, 254, 313, 375};
inline constexpr int32_t kCorrectMarkRise = 16;
inline constexpr int32_t kTryAgainMarkRise = 4;
inline constexpr int32_t kMarkCentreX = 256;
inline constexpr int32_t kTimeOutMarkY = 253;

// A touched answer's bar is brightened where it lies on the slab (the panel's own highlight
// sources are its plain bars, so copying them would change nothing): the bars' bodies on the
// slab's picture (outline included), rounded at both ends, and their letter badges.
struct SAnswerBar {
    SRect body;
    int32_t badgeX;
    int32_t badgeY;
    int32_t badgeRadius;
};
inline constexpr std::array<SAnswerBar, kAnswerSlots> kAnswerBars = {{
    {{40, 170, 452, 221}, 44, 196, 18},
    {{33, 228, 457, 281}, 37, 255, 19},
    {{28, 286, 461, 337}, 32, 312, 18},
    {{24, 346, 466, 402}, 28, 374, 20},
}};

// Colours of the texts (alpha, red, green, blue).
inline constexpr uint32_t kAnswerTextColour = 0xFFFFFFFFu;
inline constexpr uint32_t kRemovedAnswerColour = 0xFF323232u;

inline constexpr float kAnswerSeconds = 15.0f;

// The step the question round will run next (0, 3, 1, 2 or 4), for tests and the automatic
// player, which waits for the answering step before it touches anything.
int32_t QuestionRoundStep();

// Sets up the slab's picture for the current question (CurrentGame's texts, AnswerCount and the
// segment at Position) into `texture`: the segment's picture, the panel, the bar for a fourth
// answer, and every text. No random draws: the benchmark times it on its own.
bool DrawQuestionSlab(CNode2D* texture);
