// What every screen shows when it is touched, and the toss that throws a pressed button or panel
// off the screen.
#pragma once

#include <cstdint>

class CNode2D;

// The layer the thumb prints are drawn on, above every screen's own items.
inline constexpr int32_t kTouchFeedbackLayer = 30;

// A faint thumb print where the screen was touched: randomly sized and mirrored, it waits a
// moment, fades over `fadeSeconds` and goes. Skipped while many run-time nodes are alive, so
// a storm of touches cannot fill the scene.
void TouchFeedback(int32_t x, int32_t y, float fadeSeconds);

// A toss's parameter block. Every frame the node moves left by (speedX - decelX) and up by
// (speedY - decelY); each speed falls by its deceleration until it passes its limit; the node
// spins by `spin` degrees and grows by `growth`.
struct STossBlock {
    float speedX = 0.0f;
    float speedY = 0.0f;
    float decelX = 0.0f;
    float decelY = 0.0f;
    float limitX = 0.0f;
    float limitY = 0.0f;
    float spin = 0.0f;
    float growth = 0.0f;
};

// Starts a toss: the block goes into the node's user slot `slot` (which becomes its counter)
// and the node's frame callback moves it. The block must outlive the flight. With
// `runEffects` the node keeps running its own effects (a fade, say) while it flies.
void StartToss(CNode2D* node, STossBlock& block, int32_t slot, bool runEffects);

// One frame of a toss; false when the node holds no block.
bool StepToss(CNode2D* node);
