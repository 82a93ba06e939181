// State SkillStop: the torchlight sweeps back and forth over the segments around the torchlight
// segment, and the player's press on the lever (or its button area) takes the segment under the
// light; the new segment then acts as a landing.
#include "game/play/SkillStop.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/core/Eng.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/CurrentGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

// Once this much time runs out, RunSweep presses the lever on the player's behalf.
constexpr float kSweepSeconds = 15.0f;
// A press before this much of the sweep has passed is ignored: the player must see the light
// move first.
constexpr float kPressIgnoredSeconds = 0.5f;
constexpr float kHeartBeatBelowSeconds = 5.0f;
constexpr float kBarBlinkSeconds = 0.25f;
constexpr float kTickSeconds = 0.125f;
constexpr float kButtonBlinkSeconds = 0.35f;
// One tick is 0.125 s, so the lever's turn ends before the next tick moves it again.
constexpr float kLeverTurnSeconds = 1.0f / 12.0f;
constexpr float kLightFadeSeconds = 1.0f;
constexpr float kLightOutSeconds = 0.5f;
constexpr float kDynamicBackSeconds = 0.75f;
constexpr float kLandingPauseSeconds = 0.5f;
constexpr float kLeverPulseSeconds = 0.5f;

constexpr float kLeverPosition[3] = {23.0f, 66.0f, -142.0f};
// The torchlight segment sinks into the board while the sweep runs; the torch's light hangs
// this far below a segment's rest position (the board is seen from above, tilted).
constexpr float kOriginSink = 12.0f;
constexpr float kSinkSeconds = 1.0f;
constexpr float kTorchLightDrop = 15.75f;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kRedButton = "red-button.png";
constexpr const char* kGreenButton = "green-button.png";

using Rotation = std::array<float, 3>;
// The lever's rotation for sweep offsets +1..+5 and -1..-5.
constexpr std::array<Rotation, 5> kLeverForward = {{
    {28.0f, 18.0f, 333.0f},
    {28.0f, 18.0f, 317.0f},
    {23.0f, 0.0f, 295.0f},
    {19.0f, 0.0f, 290.0f},
    {19.0f, 0.0f, 284.0f},
}};
// Used for negative offsets; LeverRotationFor maps offset -1 to the first entry and -5 or below to
// the last.
constexpr std::array<Rotation, 5> kLeverBack = {{
    {19.0f, 0.0f, 12.6f},
    {19.0f, 0.0f, 23.6f},
    {19.0f, 0.0f, 31.6f},
    {19.0f, 0.0f, 36.6f},
    {19.0f, 0.0f, 41.6f},
}};

// 0 starts the sweep, 1 runs it, 2 waits for the board to stop, 3 and higher wait for the step
// timer and then end.
int32_t g_Step = 0;
// The segment that was current when the sweep began; RestoreOrigin puts it back after the player's
// choice.
int32_t g_Origin = 0;
int32_t g_Target = 0;
// Signed distance from the current position; it skips 0 once the sweep has moved off the origin.
int32_t g_Offset = 0;
int32_t g_Direction = 1;
CTimer g_SweepTimer;
CTimer g_ButtonTimer;
bool g_GreenButton = false;
// The last rotation given to the lever, which serves as the start of the next animated turn.
Rotation g_LeverRotation = kLeverForward[0];

const Rotation& LeverRotationFor(int32_t offset) {
    const int32_t reach = std::abs(offset);
    if (reach == 0) {
        return kLeverForward[0];
    }
    // Offsets beyond five reuse the outermost rotation: offset 7 gives kLeverForward[4] and -3
    // gives kLeverBack[2].
    const size_t index = static_cast<size_t>(std::min(reach, 5) - 1);
    return offset > 0 ? kLeverForward[index] : kLeverBack[index];
}

void TurnLever(CNode3D* lever, int32_t offset) {
    const Rotation& to = LeverRotationFor(offset);
    if (lever != nullptr) {
        // Steps of reach 0 or 1 include the jump from -1 straight to +1, which is set at once
        // instead of animated.
        if (std::abs(offset) <= 1) {
            lever->SetRotation(to[0], to[1], to[2]);
        } else {
            lever->AddEffect(CEffect::Create(static_cast<int32_t>(EEffectKind::Rotate),
                                             g_LeverRotation.data(), to.data(), kLeverTurnSeconds));
        }
    }
    // Updated even without a lever node, so a later turn starts from the right rotation.
    g_LeverRotation = to;
}

// Colours a segment's materials: black while the torchlight segment is sunk, white again after.
void ColourSegment(int32_t segment, uint32_t colour) {
    SetMaterialColours(FindNode3D("BoardSegment", segment), true, nullptr, 0u, std::nullopt, colour,
                       colour);
}

// The segment under the light is drawn without lighting, so it stands out of the dimmed board.
void LightSegment(int32_t segment, bool highlighted) {
    SetMaterialColours(FindNode3D("BoardSegment", segment), !highlighted, nullptr, 0u, std::nullopt,
                       std::nullopt, std::nullopt);
}

// The torch's light hangs over a segment (the light moves with the board axis).
void LightOver(int32_t segment) {
    std::array<float, 3> at = SegmentRestPosition(segment);
    at[1] -= kTorchLightDrop;
    GameSceneLights().SetPosition("TorchLight", "#1", at.data());
}

void SinkOrigin() {
    CNode3D* origin = FindNode3D("BoardSegment", g_Origin);
    if (origin != nullptr) {
        const std::array<float, 3> rest = SegmentRestPosition(g_Origin);
        const CNode3D::Vec3 from = origin->GetRelativePosition();
        const float to[3] = {rest[0], rest[1] - kOriginSink, rest[2]};
        // Earlier effects are removed first so the sink movement does not compete with them; the
        // callback then drives the effect each frame.
        origin->RemoveEffect(nullptr);
        origin->AddEffect(CEffect::Create(EEffectKind::Move, from.data(), to, kSinkSeconds));
        origin->callback = RunEffectsEachFrame3D;
    }
    ColourSegment(g_Origin, kBlack);
}

void RestoreOrigin() {
    if (CNode3D* origin = FindNode3D("BoardSegment", g_Origin)) {
        const std::array<float, 3> rest = SegmentRestPosition(g_Origin);
        // The origin is raised only if it is still the game's position, that is, when the sweep
        // ended on it.
        const float raise = g_Origin == CurrentGame.Position ? kRaisedSegment : 0.0f;
        origin->RemoveEffect(nullptr);
        origin->SetPosition(rest[0], rest[1] + raise, rest[2]);
    }
    ColourSegment(g_Origin, kWhite);
}

void StartSweep(SPlayLoop& loop) {
    g_Origin = CurrentGame.Position;
    g_Target = g_Origin;
    SinkOrigin();
    const float lit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float dim[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    CSceneLights& lights = GameSceneLights();
    lights.FadeColour("Dynamic", nullptr, lit, dim, kLightFadeSeconds);
    lights.Show("TorchLight", "#1");
    lights.FadeColour("TorchLight", "#1", dark, lit, kLightFadeSeconds);
    LightOver(g_Origin);
    g_Offset = 0;
    g_Direction = 1;
    // A zero wait lets the first RunSweep call tick at once, lighting the origin at offset 0.
    loop.stepTimer.Start(0.0f);
    if (CNode3D* lever = FindNode3D("Torchy", 0)) {
        lever->RemoveEffect(nullptr);
        lever->SetPosition(kLeverPosition[0], kLeverPosition[1], kLeverPosition[2]);
        lever->SetRotation(kLeverForward[0][0], kLeverForward[0][1], kLeverForward[0][2]);
        lever->SetTexture(kRedButton);
        lever->AddEffect(
            MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.9f, kLeverPulseSeconds, false, true, true));
        lever->SetVisible(true);
    }
    g_LeverRotation = kLeverForward[0];
    g_GreenButton = false;
    g_ButtonTimer.Start(kButtonBlinkSeconds);
    StopItemSound("HeartBeat");
    ShowBarFraction(FindNode2D("TimerBar", 0), 0.0f);
    g_SweepTimer.Start(kSweepSeconds);
    // Every global the sweep uses is set before step 1, which is why SkillStopReset only clears
    // g_Step.
    g_Step = 1;
}

bool LeverPressed() {
    if (IsPressed("Torchy", 0, EItemMode::Scene)) {
        return true;
    }
    // A left press inside kLeverArea counts as well, even when it misses the lever itself.
    return g_Input.left.pressed != 0 &&
           CEng::PointInRect(g_Input.left.pressX, g_Input.left.pressY, &kLeverArea);
}

void TakeSegment() {
    StopItemSound("HeartBeat");
    LightSegment(g_Target, true);
    if (CNode3D* lever = FindNode3D("Torchy", 0)) {
        lever->RemoveEffect(nullptr);
        lever->SetVisible(false);
    }
    LightOver(g_Target);
    // The segment under the light becomes the game's position; step 2 then waits for the board to
    // stop moving.
    CurrentGame.Position = g_Target;
    g_Step = 2;
}

// One tick of the sweep: the light shows the segment at the current offset, then the offset
// moves on, turning at each end of the torchlight's reach (each end shown for two ticks).
void SweepTick(SPlayLoop& loop) {
    // Measured from CurrentGame.Position, which stays at the origin for the whole sweep.
    g_Target = SegmentAfterMove(CurrentGame.Position, g_Offset);
    CurrentGame.MoveDirection = g_Offset < 0 ? -1 : 1;
    LightOver(g_Target);
    CNode3D* lever = FindNode3D("Torchy", 0);
    TurnLever(lever, g_Offset);
    if (g_ButtonTimer.HasElapsed()) {
        g_GreenButton = !g_GreenButton;
        if (lever != nullptr) {
            lever->SetTexture(g_GreenButton ? kGreenButton : kRedButton);
        }
        g_ButtonTimer.Start(kButtonBlinkSeconds);
    }
    g_Offset += g_Direction;
    if (g_Offset == 0) {
        g_Offset += g_Direction;
    }
    // The reach is the magnitude of the origin segment's value; with reach 3 the offsets run
    // 0,1,2,3,3,2,1,-1,-2,-3,-3,-2 and so on.
    const int32_t reach = std::abs(BoardSegments[static_cast<size_t>(CurrentGame.Position)].value);
    // With reach 0 every tick lands back on offset 0, so the light stays on the origin segment.
    if (g_Offset < -reach || g_Offset > reach) {
        g_Offset = reach * g_Direction;
        g_Direction = -g_Direction;
    }
    loop.stepTimer.Start(kTickSeconds);
}

void RunSweep(SPlayLoop& loop) {
    if (g_SweepTimer.GetRemaining() < 0.0f) {
        SimulatePress("Torchy", 0);
    }
    CNode2D* bar = FindNode2D("TimerBar", 0);
    if (g_SweepTimer.GetRemaining() < kHeartBeatBelowSeconds) {
        LoopItemSound("HeartBeat");
        // The blink period is set only once, so later frames do not restart the bar's blinking.
        if (bar != nullptr && bar->blinkPeriod == 0.0f) {
            bar->blinkPeriod = kBarBlinkSeconds;
        }
    } else {
        StopItemSound("HeartBeat");
    }
    ShowBarFraction(bar, g_SweepTimer.GetElapsed() / kSweepSeconds);

    // The press is checked before any tick, so the segment taken is the one the player last saw
    // lit.
    if (g_SweepTimer.GetElapsed() > kPressIgnoredSeconds && LeverPressed()) {
        TakeSegment();
        return;
    }
    if (loop.stepTimer.HasElapsed()) {
        SweepTick(loop);
    }
}

void EndSkillStop(SPlayLoop& loop) {
    RestoreOrigin();
    LightSegment(CurrentGame.Position, false);
    const float lit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float dim[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    CSceneLights& lights = GameSceneLights();
    lights.FadeColour("TorchLight", "#1", lit, dark, kLightOutSeconds);
    lights.FadeColour("Dynamic", nullptr, dim, lit, kDynamicBackSeconds);
    g_Step = 0;
    // The sweep may have left the direction at -1; the landing that follows starts from a forward
    // direction.
    CurrentGame.MoveDirection = 1;
    loop.stepTimer.Start(kLandingPauseSeconds);
    // The landing starts only after the half-second pause set on the step timer.
    CurrentGame.State = PlayState::Landing;
}

}  // namespace

int32_t TorchlightSegment() {
    // g_Target keeps its value after the sweep, so this stays the chosen segment until the next
    // sweep begins.
    return g_Target;
}

void SkillStopReset() {
    g_Step = 0;
}

void SkillStopStep(SPlayLoop& loop) {
    switch (g_Step) {
        case 0:
            StartSweep(loop);
            break;
        case 1:
            RunSweep(loop);
            break;
        case 2:
            // Step 3 waits on the step timer, which SweepTick last started, so only a short pause
            // follows the board's stop.
            if (CurrentGame.BoardMoving == 0) {
                g_Step = 3;
            }
            break;
        default:
            if (loop.stepTimer.HasElapsed()) {
                EndSkillStop(loop);
            }
            break;
    }
}
