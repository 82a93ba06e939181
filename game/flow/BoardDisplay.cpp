/*
 * Builds the 3D game board and animates it each frame. BuildBoard makes an empty axis node,
 * registers it as the "Board" model and parents the ring of segments, the centre and the gates to
 * it; the 2D backdrop, moon, lightning and bats go on the game layer. The axis's callback,
 * BoardAnimator, follows CurrentGame.Position. It turns the axis smoothly on a fast machine or in
 * up to three jumps otherwise, then scrolls the backdrop by the frame's turn and runs the storm,
 * bats and distant sounds, which run only on a fast machine. All of this works on one static
 * SBoardState, which the public functions at the end read or adjust.
 */
#include "game/flow/BoardDisplay.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/audio/Sound.h"
#include "engine/core/Boot.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BoardTables.h"
#include "game/play/CurrentGame.h"

namespace {

// Distance from the axis to each segment's rest position, in the axis's x-z plane.
constexpr float kSegmentRadius = 141.0f;
constexpr float kAxisPosition[3] = {33.7f, -9.8f, 0.0f};
constexpr float kAxisTilt = 3.0f;  // about z
constexpr float kSegmentTilt = 82.5f;
constexpr float kFrontAngle = 22.0f;  // the axis angle that puts segment 0 in front
// Seconds for the front segment to rise, for the others to sink back to rest, and for a passing
// segment to dip and return.
constexpr float kRaiseSeconds = 0.5f;
constexpr float kSettleSeconds = 0.25f;
constexpr float kDipSeconds = 0.25f;
constexpr int32_t kGameLayer = 0;

struct SGate {
    const char* name;
    float position[3];
    float rotation[3];
};
constexpr SGate kGates[] = {
    {"Left Gate", {23.647f, 1.87f, -119.98f}, {0.0f, 343.0f, 0.0f}},
    {"Right Gate", {52.125f, 1.693f, -109.706f}, {0.0f, 337.641f, 0.0f}},
};
constexpr const char* kFenceTexture = "small fence new 1.tga";

// The backdrop strips: base speed (pixels a frame), how much the turn moves them, and their y.
struct SBackdrop {
    const char* name;
    float baseSpeed;
    float factor;
    int32_t y;
};
// The sky drifts by 0.01 pixels a frame even while the board stands still; the trees move only
// while it turns, twice as far as the sky for the same turn.
constexpr SBackdrop kSky = {"Sky", 0.01f, 1.0f, 321};
constexpr SBackdrop kTrees = {"Trees", 0.0f, 2.0f, 323};
// Backdrop pixels per degree of axis turn. Tiles that pass x = ±kBackdropWrap jump back by twice
// that amount.
constexpr float kScrollPerDegree = 2.2222f;
constexpr float kBackdropWrap = 800.0f;
constexpr uint32_t kFlashColour = 0xFFFFFFu;
constexpr uint32_t kStormSkyColour = 0x606060u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Flap frames, cycled in order one every kFlapSeconds.
constexpr const char* kBatFrames[] = {"TexPack.tid>>bat 1.tga", "TexPack.tid>>bat 2.tga",
                                      "TexPack.tid>>bat 4.tga"};
constexpr float kFlapSeconds = 0.15f;

struct SDistantSound {
    const char* name;
    int32_t index;
};
constexpr SDistantSound kDistantSounds[] = {{"Laughs", 0},    {"Laughs", 1},    {"Laughs", 2},
                                            {"Laughs", 3},    {"WolfHowls", 0}, {"WolfHowls", 1},
                                            {"WolfHowls", 2}, {"Pain", 0}};
// A distant sound starts on about one frame in this many, and only when none of them is playing.
constexpr uint32_t kDistantSoundChance = 200;

// A bat's flap timer and the index of its current frame in kBatFrames.
struct SBat {
    CTimer flap;
    int32_t frame = 0;
};

struct SBoardState {
    SBoardAmbience ambience;
    // Each segment's rest position relative to the axis, computed in BuildSegments. It stays zero
    // for a segment whose node is missing.
    std::array<std::array<float, 3>, kBoardSegmentCount> rest{};
    bool fast = false;
    // The displayed copy of the board fields of the game record.
    int32_t displayed = 0;
    // +1 counts positions upward, -1 downward. It is taken from CurrentGame.MoveDirection only
    // when a turn starts.
    int32_t direction = 1;
    bool moving = false;
    // Axis rotation about y in degrees, always kept in [0, 360) by SetAxisAngle. lastAxisAngle is
    // the previous frame's value, used for the backdrop scroll.
    float axisAngle = 0.0f;
    float lastAxisAngle = 0.0f;
    // Smooth turn only: degrees still to go, and degrees turned per frame.
    float remaining = 0.0f;
    float speed = 0.0f;
    // The segment currently at the front, used to dip each newly passing segment once.
    int32_t facing = 0;
    // Jump turn only: the next step's index into jumps, which holds the three offsets added in
    // turn.
    int32_t jump = 0;
    std::array<int32_t, 3> jumps{};
    // Sky colour as 24-bit RGB; Lightning adds an opaque alpha before writing it to the sky nodes.
    uint32_t skyColour = kStormSkyColour;
    // Frames left before the sky returns from the flash colour to the storm colour.
    int32_t flashCountdown = 0;
    CTimer lightningPeriod;
    CTimer storm;
    // Lightning runs only while this flag is set and the storm timer still has time left.
    bool stormStarted = false;
    // A flash requested by FlashBoardLightning. It stays set until Lightning passes its storm
    // check.
    bool flashNext = false;
    std::array<SBat, kBoardBatCount> bats;
};
SBoardState& Board() {
    static SBoardState state;
    return state;
}

// Reduces any position, negative ones included, into [0, kBoardSegmentCount). For example, -3
// becomes kBoardSegmentCount - 3, since C++ % keeps the sign of the dividend.
int32_t Wrap40(int32_t value) {
    value %= kBoardSegmentCount;
    return value < 0 ? value + kBoardSegmentCount : value;
}

// Same as Wrap40 for degrees: -10 becomes 350 and 370 becomes 10.
float Wrap360(float angle) {
    angle = std::fmod(angle, 360.0f);
    return angle < 0.0f ? angle + 360.0f : angle;
}

CNode3D* Axis() {
    return FindNode3D("Board", 0);
}

// Turns only the axis's y rotation and keeps its x and z, so the tilt set in BuildBoard is
// preserved.
void SetAxisAngle(float angle) {
    SBoardState& board = Board();
    board.axisAngle = Wrap360(angle);
    if (CNode3D* axis = Axis()) {
        const CNode3D::Vec3 r = axis->GetRotation();
        axis->SetRotation(r[0], board.axisAngle, r[2]);
    }
}

// Gives a segment one movement from where it stands to `to`, run by the 3D effect runner.
void MoveSegment(CNode3D* segment, const std::array<float, 3>& from, const std::array<float, 3>& to,
                 float seconds, bool pingPong) {
    // The segment's callback becomes the 3D effect runner, which plays the effect. With pingPong
    // the move runs back to its start, which gives the dip.
    segment->AddEffect(CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from.data(),
                                       to.data(), seconds, 0, pingPong ? 1 : 0, 0));
    segment->callback = RunEffectsEachFrame3D;
}

// Tolerance of 0.001 on each axis, so rounding in a finished move still counts as being at rest.
bool SamePlace(const CNode3D::Vec3& a, const std::array<float, 3>& b) {
    return std::fabs(a[0] - b[0]) < 1e-3f && std::fabs(a[1] - b[1]) < 1e-3f &&
           std::fabs(a[2] - b[2]) < 1e-3f;
}

// Places every found segment on a circle about the axis and textures it from the BoardSegments
// table, skipping indices past the table. A missing segment node is simply skipped.
void BuildSegments(CNode3D* axis) {
    SBoardState& board = Board();
    for (int32_t i = 0; i < kBoardSegmentCount; ++i) {
        CNode3D* segment = FindNode3D("BoardSegment", i);
        if (segment == nullptr) {
            continue;
        }
        // The segment's angle on the circle in radians: 289 degrees for segment 0, decreasing by
        // kSegmentAngle for each later index.
        const float a = Wrap360(289.0f - kSegmentAngle * static_cast<float>(i)) *
                        static_cast<float>(M_PI) / 180.0f;
        board.rest[static_cast<size_t>(i)] = {kSegmentRadius * std::cos(a), 0.0f,
                                              kSegmentRadius * std::sin(a)};
        segment->SetParent(axis);
        segment->SetRotation(kSegmentTilt, kSegmentAngle * static_cast<float>(i) - 19.0f, 0.0f);
        segment->SetScale(1.0f, 1.0f, 1.0f);
        const auto& rest = board.rest[static_cast<size_t>(i)];
        segment->SetPosition(rest[0], rest[1], rest[2]);
        segment->SetVisible(true);
        SetMaterialColours(segment, true, nullptr, 0u, std::nullopt, std::nullopt, std::nullopt);
        if (static_cast<size_t>(i) < BoardSegments.size()) {
            segment->SetTexture(BoardSegments[static_cast<size_t>(i)].picture);
        }
        if (board.fast) {
            segment->SetMaterialOptions(nullptr, std::nullopt, std::nullopt, true);
        }
        CEng::AddToGroup("3DBoard", segment);
    }
}

// Anisotropic filtering is requested only on a fast machine; otherwise the option is passed as
// unset.
void BuildCentreAndGates(CNode3D* axis) {
    const bool fast = Board().fast;
    const std::optional<bool> anisotropic =
        fast ? std::optional<bool>(true) : std::optional<bool>();
    // The question segment is set up but not parented to the axis, so it does not turn with the
    // board.
    if (CNode3D* question = FindNode3D("QuestionSegment", 0)) {
        SetMaterialColours(question, false, nullptr, 0u, std::nullopt, std::nullopt, std::nullopt);
        question->SetMaterialOptions(nullptr, std::nullopt, std::nullopt, anisotropic);
        CEng::AddToGroup("3DBoard", question);
    }
    // Registers an empty 2D node as "QuestionSegmentTexture" if there is none yet. The unique_ptr
    // gives up the node only when SetItem succeeds, and frees it on failure.
    if (FindNode2D("QuestionSegmentTexture", 0) == nullptr) {
        auto texture = std::make_unique<CNode2D>();
        if (g_MediaLibrary.SetItem("QuestionSegmentTexture", 0, texture.get(), MEDIA_IMAGE) !=
            nullptr) {
            texture.release();
        }
    }
    if (CNode3D* centre = FindNode3D("Centre Of Board", 0)) {
        centre->SetVisible(true);
        centre->SetParent(axis);
        centre->SetScale(1.06f, 1.06f, 1.06f);
        centre->SetPosition(0.0f, 1.91f, 0.0f);
        SetMaterialColours(centre, true, nullptr, 0u, std::nullopt, std::nullopt, std::nullopt);
        centre->SetMaterialOptions(kFenceTexture, false, true, anisotropic);
        CEng::AddToGroup("3DBoard", centre);
    }
    for (const SGate& gate : kGates) {
        CNode3D* node = FindNode3D(gate.name, 0);
        if (node == nullptr) {
            continue;
        }
        node->SetMaterialOptions(nullptr, false, true, anisotropic);
        node->SetParent(axis);
        node->SetPosition(gate.position[0], gate.position[1], gate.position[2]);
        node->SetRotation(gate.rotation[0], gate.rotation[1], gate.rotation[2]);
        CEng::AddToGroup("3DBoard", node);
    }
}

// Puts a 2D node on the game layer with over3D cleared and adds it to the "2DBoard" group. Returns
// null when the node is missing.
CNode2D* PlaceUnder3D(const char* name, int32_t index) {
    CNode2D* node = FindNode2D(name, index);
    if (node == nullptr) {
        return nullptr;
    }
    node->AddToLayers(kGameLayer);
    node->over3D = 0;
    CEng::AddToGroup("2DBoard", node);
    return node;
}

void BuildBackdrop() {
    for (const SBackdrop* strip : {&kSky, &kTrees}) {
        for (int32_t i = 0; i < 2; ++i) {
            CNode2D* node = PlaceUnder3D(strip->name, i);
            if (node == nullptr) {
                continue;
            }
            node->anchorX = CNode2D::kAnchorLeft;
            node->anchorY = CNode2D::kAnchorBottom;
            node->counter = strip->y;
            node->y = static_cast<float>(strip->y);
            // The two tiles of a strip sit side by side, the second one image width to the right.
            // The strip's y is also stored in counter.
            node->x = static_cast<float>(i * node->imageWidth);
        }
        if (strip == &kSky) {
            if (CNode2D* moon = PlaceUnder3D("Moon", 0)) {
                moon->counter = 141;
                moon->x = 602.0f;
                moon->y = 141.0f;
            }
            for (int32_t i = 0; i < 2; ++i) {
                if (CNode2D* flash = PlaceUnder3D("Lightening", i)) {
                    flash->anchorY = CNode2D::kAnchorBottom;
                }
            }
        }
    }
    // The bats fly on the game screen but belong to no group: the animator alone shows them.
    for (int32_t i = 0; i < kBoardBatCount; ++i) {
        if (CNode2D* bat = FindNode2D("Bat", i)) {
            bat->AddToLayers(kGameLayer);
            bat->SetVisible(false);
        }
    }
}

// ---- the animator's steps ----

void StartTurn(int32_t target) {
    // Distance in positions along the turn's direction. For example, going from 5 to 2 is 3 with
    // direction -1, and kBoardSegmentCount - 3 with direction +1.
    SBoardState& board = Board();
    const int32_t distance =
        board.direction < 0 ? Wrap40(board.displayed - target) : Wrap40(target - board.displayed);
    board.moving = true;
    CurrentGame.BoardMoving = 1;
    if (!board.fast) {
        board.jump = 0;
        // The jump offsets are applied one after another. For a distance of 10 they are 0, 3 and
        // 6, which adds up to 9; Arrive then sets the exact target.
        board.jumps = {0, distance / 3, 2 * distance / 3};
        return;
    }
    // A smooth turn raises the target segment and settles the others now, but leaves the axis to
    // TurnStep.
    PositionBoard(target, false, false, true);
    board.remaining = static_cast<float>(distance) * kSegmentAngle;
    const int32_t rate = g_VideoDevice.FrameRate() > 0 ? g_VideoDevice.FrameRate() : 24;
    // Degrees per frame so the whole turn takes kTurnSeconds at the device's frame rate, or at 24
    // frames a second when the device reports none.
    board.speed = board.remaining / (static_cast<float>(rate) * kTurnSeconds);
}

void Arrive(int32_t target) {
    SBoardState& board = Board();
    board.displayed = target;
    board.moving = false;
    board.remaining = 0.0f;
    CurrentGame.BoardMoving = 0;
}

// Each step snaps both the axis and the segments to the new displayed position. The turn ends
// after three steps or earlier once the target is reached.
void JumpStep(int32_t target) {
    SBoardState& board = Board();
    const int32_t offset = board.jumps[static_cast<size_t>(board.jump)];
    board.displayed = Wrap40(board.displayed + (board.direction < 0 ? -offset : offset));
    ++board.jump;
    PositionBoard(board.displayed, true, true, true);
    if (board.jump >= 3 || board.displayed == target) {
        Arrive(target);
        PositionBoard(target, true, true, true);
    }
}

// Each frame turns the axis by speed degrees: direction +1 lowers the angle and -1 raises it. The
// last step is trimmed so the turn stops at the target.
void TurnStep(int32_t target) {
    SBoardState& board = Board();
    // Within kEasingAngle of the end, speed shrinks by 1/1.125 each frame. It stops shrinking at
    // or below 0.5 degrees a frame, so the turn still finishes.
    if (board.remaining <= kEasingAngle && board.speed > 0.5f) {
        board.speed /= 1.125f;
    }
    float step = board.speed;
    board.remaining -= board.speed;
    const bool arrived = board.remaining < 0.0f;
    if (arrived) {
        // remaining is negative by the overshoot here, so adding it shortens the last step to
        // exactly what was left.
        step += board.remaining;
    }
    SetAxisAngle(board.axisAngle + (board.direction < 0 ? step : -step));
    if (arrived) {
        // Land exactly on the segment: the sum of the steps may be off by rounding.
        SetAxisAngle(BoardAngleAt(target));
        Arrive(target);
    }
    // Every segment that newly comes to the front dips and rises back, except the start and target
    // segments, which PositionBoard handles.
    const int32_t facing = SegmentAtAngle(board.axisAngle);
    if (facing != board.facing) {
        board.facing = facing;
        if (facing != board.displayed && facing != target) {
            if (CNode3D* segment = FindNode3D("BoardSegment", facing)) {
                const auto& rest = board.rest[static_cast<size_t>(facing)];
                segment->RemoveEffect(nullptr);
                MoveSegment(segment, rest, {rest[0], rest[1] - kDippedSegment, rest[2]},
                            kDipSeconds, true);
            }
        }
    }
}

// Runs the board once per frame. Out of step with the game, it starts a turn on one frame and
// advances it on later frames. The target is recomputed from CurrentGame.Position every frame.
void Turn() {
    SBoardState& board = Board();
    // A negative game position is corrected in the game record itself, by one lap only; Wrap40
    // then covers the rest.
    if (CurrentGame.Position < 0) {
        CurrentGame.Position += kBoardSegmentCount;
    }
    const int32_t target = Wrap40(CurrentGame.Position);
    if (board.displayed == target && !board.moving) {
        return;
    }
    if (!board.moving) {
        board.direction = CurrentGame.MoveDirection < 0 ? -1 : 1;
        StartTurn(target);
        return;
    }
    if (board.fast) {
        TurnStep(target);
    } else {
        JumpStep(target);
    }
}

// Moves each backdrop tile by its strip's speed and wraps it. For a 9 degree turn the sky moves
// 0.01 + 9 × 2.2222 ≈ 20.01 pixels and the trees about 40. A strip whose speed is zero, as the
// trees at rest, is skipped, and its colour is not set either.
void ScrollBackdrop(float scroll) {
    const SBoardState& board = Board();
    if (board.ambience.backdropScrolling == 0) {
        return;
    }
    for (const SBackdrop* strip : {&kSky, &kTrees}) {
        const float speed = strip->baseSpeed + scroll * kScrollPerDegree * strip->factor;
        if (speed == 0.0f) {
            continue;
        }
        // The sky takes the ambience colour here; during a storm Lightning runs afterwards in the
        // same frame and overwrites it.
        const uint32_t colour = strip == &kSky ? board.ambience.skyColour : kWhite;
        for (int32_t i = 0; i < 2; ++i) {
            CNode2D* node = FindNode2D(strip->name, i);
            if (node == nullptr) {
                continue;
            }
            node->x += speed;
            if (node->x < -kBackdropWrap) {
                node->x += 2.0f * kBackdropWrap;
            } else if (node->x > kBackdropWrap) {
                node->x -= 2.0f * kBackdropWrap;
            }
            node->colour = colour;
        }
    }
}

void HideLightning() {
    for (int32_t i = 0; i < 2; ++i) {
        if (CNode2D* flash = FindNode2D("Lightening", i)) {
            flash->SetVisible(false);
        }
    }
}

// Each storm frame may flash. A flash comes on request, when the lightning period has elapsed, or
// on a lightningChance-in-100 roll. It turns the sky white for 8 to 15 frames, restarts the period
// and, if lightningOn, shows one randomly placed bolt that fades out and hides.
void Lightning() {
    SBoardState& board = Board();
    const bool stormRuns = board.stormStarted && board.storm.GetRemaining() > 0.0f;
    if (!board.fast || !stormRuns) {
        HideLightning();
        return;
    }
    const bool periodOver = board.flashNext || board.lightningPeriod.HasElapsed();
    const bool chance = static_cast<int32_t>(CEng::Random(100)) < board.ambience.lightningChance;
    board.flashNext = false;
    if (chance || periodOver) {
        board.skyColour = kFlashColour;
        board.lightningPeriod.Start(board.ambience.lightningPeriod);
        // The countdown only counts down on frames without a new flash, so a run of flashes keeps
        // the sky white.
        board.flashCountdown = 8 + static_cast<int32_t>(CEng::Random(8));
        HideLightning();
        if (board.ambience.lightningOn != 0) {
            if (CNode2D* flash = FindNode2D("Lightening", static_cast<int32_t>(CEng::Random(2)))) {
                const float scale = 1.0f + CEng::RandomFloat(1.0f, 0);
                flash->SetVisible(true);
                flash->RemoveEffect(nullptr);
                flash->scaleX = flash->scaleY = scale;
                flash->x = static_cast<float>(CEng::Random(1024));
                flash->flipX = CEng::Random(2) == 0 ? 1 : 0;
                const float alpha = 0.25f + CEng::RandomFloat(0.75f, 0);
                flash->opacity = alpha;
                flash->AddEffect(
                    MakeRangeEffect(EEffectKind::Alpha, alpha, 0.01f, 0.5f, true, false, false));
                flash->AddEffect(MakeInstantEffect(EEffectKind::Hide));
                flash->frameCallback = RunEffectsEachFrame;
            }
        }
    } else if (--board.flashCountdown < 0) {
        board.skyColour = kStormSkyColour;
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (CNode2D* sky = FindNode2D("Sky", i)) {
            // The alpha is forced opaque; skyColour holds only RGB.
            sky->colour = 0xFF000000u | board.skyColour;
        }
    }
}

// Launches a bat across the screen at a random size, height and direction, then hides it at the
// end. The flight lasts 3 / scale seconds, so a bat at scale 0.5 takes 6 seconds and smaller bats
// fly slower.
void StartBat(int32_t index, CNode2D* bat) {
    SBoardState& board = Board();
    bat->RemoveEffect(nullptr);
    bat->SetVisible(true);
    bat->colour = kWhite;
    const float scale = 0.25f + CEng::RandomFloat(0.75f, 0);
    bat->scaleX = bat->scaleY = scale;
    bat->opacity = 1.0f;
    const bool reversed = CEng::Random(2) == 0;
    const float y1 = 50.0f + static_cast<float>(CEng::Random(300));
    const float y2 = 50.0f + static_cast<float>(CEng::Random(300));
    float from[3] = {1000.0f, y1, 0.0f};
    float to[3] = {-100.0f, y2, 0.0f};
    if (reversed) {
        std::swap(from, to);
    }
    // flipX is set when the bat flies from x -100 towards 1000 instead of the other way.
    bat->flipX = reversed ? 1 : 0;
    bat->x = from[0];
    bat->y = from[1];
    bat->AddEffect(
        CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to, 3.0f / scale, 1));
    bat->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    bat->frameCallback = RunEffectsEachFrame;
    SBat& state = board.bats[static_cast<size_t>(index)];
    state.frame = 0;
    state.flap.Start(kFlapSeconds);
}

// A hidden bat relaunches with a chance of one in batChance per frame while bats are on. A visible
// bat gets its draw order and flap frame updated every frame.
void Bats() {
    SBoardState& board = Board();
    if (!board.fast) {
        return;
    }
    const bool question = CurrentGame.State == PlayState::Question;
    for (int32_t i = 0; i < kBoardBatCount; ++i) {
        CNode2D* bat = FindNode2D("Bat", i);
        if (bat == nullptr) {
            continue;
        }
        if (!bat->IsVisible()) {
            // A bat hidden by its own Hide effect counts as not visible here, so finished flights
            // are reused.
            if (board.ambience.batsOn != 0 && board.ambience.batChance > 0 &&
                CEng::Random(static_cast<uint32_t>(board.ambience.batChance)) == 0) {
                StartBat(i, bat);
            } else {
                continue;
            }
        }
        // Big bats pass in front of the board, small ones behind it; none in front of a
        // question.
        bat->over3D = !question && bat->scaleX > 0.5f ? 1 : 0;
        SBat& state = board.bats[static_cast<size_t>(i)];
        if (state.flap.HasElapsed()) {
            state.frame = (state.frame + 1) % 3;
            bat->Load(kBatFrames[state.frame]);
            state.flap.Start(kFlapSeconds);
        }
    }
}

// Plays at most one distant sound at a time. A new one is picked at random from the table only
// when none is playing and the one-in-kDistantSoundChance roll succeeds.
void DistantSounds() {
    if (!Board().fast) {
        return;
    }
    for (const SDistantSound& entry : kDistantSounds) {
        const CSound* sound = FindSound(entry.name, entry.index);
        if (sound != nullptr && sound->IsPlaying()) {
            return;
        }
    }
    if (CEng::Random(kDistantSoundChance) != 0) {
        return;
    }
    const SDistantSound& entry = kDistantSounds[CEng::Random(std::size(kDistantSounds))];
    if (CSound* sound = FindSound(entry.name, entry.index)) {
        sound->Play();
    }
}

}  // namespace

// Axis angle that brings `position` to the front. Each position further along is 9 degrees lower,
// wrapped into [0, 360).
float BoardAngleAt(int32_t position) {
    return Wrap360(static_cast<float>((kBoardSegmentCount - position) * 9 + 22));
}

// The inverse of BoardAngleAt: it measures the angle from kFrontAngle and counts whole segments
// backwards from 360. At exactly kFrontAngle, inner is 0 and the result is 360 / kSegmentAngle
// modulo the segment count.
int32_t SegmentAtAngle(float angle) {
    float inner = std::fmod(angle - kFrontAngle, 360.0f);
    if (inner < 0.0f) {
        inner += 360.0f;
    }
    return static_cast<int32_t>((360.0f - inner) / kSegmentAngle) % kBoardSegmentCount;
}

// Raises the segment at `position` and lowers all others to rest, either at once or by move
// effects. turnBoard also snaps the axis to that position. Any effect already on a segment is
// removed first, so a dip in progress is cut short.
void PositionBoard(int32_t position, bool immediate, bool turnBoard, bool moveSegments) {
    SBoardState& board = Board();
    position = Wrap40(position);
    if (turnBoard) {
        SetAxisAngle(BoardAngleAt(position));
        board.facing = SegmentAtAngle(board.axisAngle);
    }
    if (!moveSegments) {
        return;
    }
    for (int32_t i = 0; i < kBoardSegmentCount; ++i) {
        CNode3D* segment = FindNode3D("BoardSegment", i);
        if (segment == nullptr) {
            continue;
        }
        segment->RemoveEffect(nullptr);
        const auto& rest = board.rest[static_cast<size_t>(i)];
        const std::array<float, 3> raised = {rest[0], rest[1] + kRaisedSegment, rest[2]};
        const std::array<float, 3>& to = i == position ? raised : rest;
        if (immediate) {
            segment->SetPosition(to[0], to[1], to[2]);
            continue;
        }
        // Relative position: the node's absolute one is off by the axis's turn.
        const CNode3D::Vec3 at = segment->GetRelativePosition();
        // The rise always starts from the rest position, even if the segment was still mid-dip.
        if (i == position) {
            MoveSegment(segment, rest, raised, kRaiseSeconds, false);
        } else if (!SamePlace(at, rest)) {
            MoveSegment(segment, at, rest, kSettleSeconds, false);
        }
    }
}

// The axis node's callback, and it always returns true. Called with two nulls, it reloads the
// displayed position, direction and moving flag from the game record. A null node with another
// node does nothing.
bool BoardAnimator(CNode3D* node, CNode3D* other) {
    SBoardState& board = Board();
    if (node == nullptr) {
        if (other == nullptr) {
            if (CurrentGame.Position < 0) {
                CurrentGame.Position += kBoardSegmentCount;
            }
            board.displayed = Wrap40(CurrentGame.Position);
            board.direction = CurrentGame.MoveDirection < 0 ? -1 : 1;
            board.moving = CurrentGame.BoardMoving != 0;
        }
        return true;
    }
    if (other != nullptr) {
        return true;  // a physics contact, not a frame
    }
    // The board runs only while the game layer is active, so turns and ambience pause on other
    // screens.
    if (g_VideoDevice.ActiveLayer() != kGameLayer) {
        return true;
    }
    Turn();
    // The frame's turn is wrapped into [-180, 180] so that crossing 0 stays small: going from 2 to
    // 358 degrees gives -4, not 356.
    float scroll = board.axisAngle - board.lastAxisAngle;
    if (scroll > 180.0f) {
        scroll -= 360.0f;
    } else if (scroll < -180.0f) {
        scroll += 360.0f;
    }
    ScrollBackdrop(scroll);
    Lightning();
    Bats();
    DistantSounds();
    board.lastAxisAngle = board.axisAngle;
    return true;
}

SBoardMotion BoardMotion() {
    const SBoardState& board = Board();
    return {board.displayed, board.axisAngle, board.remaining, board.speed, board.jump};
}

// Gives up if the empty axis cannot be created or registered; in either case the unique_ptr frees
// it. Once registered as "Board", Axis() finds it through FindNode3D.
void BuildBoard() {
    SBoardState& board = Board();
    // Must come first: BuildSegments and BuildCentreAndGates read the fast flag.
    RefreshBoardMachineSpeed();
    auto axis = std::make_unique<CNode3D>();
    if (!axis->CreateEmpty(nullptr)) {
        return;
    }
    axis->SetPosition(kAxisPosition[0], kAxisPosition[1], kAxisPosition[2]);
    axis->SetRotation(0.0f, 0.0f, kAxisTilt);
    axis->SetName("Board Axis");
    axis->callback = BoardAnimator;
    CNode3D* pivot = axis.get();
    if (g_MediaLibrary.SetItem("Board", 0, pivot, MEDIA_MODEL) == nullptr) {
        return;
    }
    axis.release();
    BuildSegments(pivot);
    BuildCentreAndGates(pivot);
    BuildBackdrop();
    board.displayed = 0;
    board.moving = false;
    PositionBoard(0, true, true, true);
    // Syncs the last angle so the first animated frame does not scroll the backdrop.
    board.lastAxisAngle = board.axisAngle;
}

SBoardAmbience& BoardAmbience() {
    return Board().ambience;
}

void ResetBoardAmbience() {
    Board().ambience = SBoardAmbience{};
}

CTimer& BoardStormTimer() {
    return Board().storm;
}

// The storm lasts `seconds`; Lightning checks both this flag and the timer's remaining time.
void StartBoardStorm(float seconds) {
    SBoardState& board = Board();
    board.storm.Start(seconds);
    board.stormStarted = true;
}

// Forces a flash on the next frame that Lightning runs during a storm; without a running storm on
// a fast machine it waits.
void FlashBoardLightning() {
    Board().flashNext = true;
}

// Gives the screen rectangle of a visible bat. Returns false and leaves rect unchanged when the
// bat is missing or hidden.
bool BoardBatRectangle(int32_t index, SRect& rect) {
    CNode2D* bat = FindNode2D("Bat", index);
    if (bat == nullptr || !bat->IsVisible()) {
        return false;
    }
    rect = bat->screenRect;
    return true;
}

// Clears the bat's effects and frame callback and hides it; Bats may relaunch it later at random.
void StopBoardBat(int32_t index) {
    if (CNode2D* bat = FindNode2D("Bat", index)) {
        bat->RemoveEffect(nullptr);
        bat->frameCallback = nullptr;
        bat->SetVisible(false);
    }
}

bool IsFastBoardMachine() {
    return Board().fast;
}

// The flag is set only for a level in [0, kSlowMachineLevel]; a negative level clears it.
void RefreshBoardMachineSpeed() {
    const int32_t level = GetPlatformPerformanceLevel();
    Board().fast = level >= 0 && level <= kSlowMachineLevel;
}
