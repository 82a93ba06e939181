// State Question: the slab, its texts and marks, the answer timer and the three helps.
//
// Random draws, in this order per question: the selection's (category, roll, sub-level column,
// entry), the four-answer draw (only for a 5-field question from the sixth question on), the
// shuffle; later the remove-answer help's slot and the correct answer's cry. A seeded game with
// the same touches therefore repeats exactly.
#include "game/play/QuestionRound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/Text.h"
#include "engine/core/Boot.h"
#include "engine/services/Journal.h"
#include "engine/services/Timer.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneSetup.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/StartGame.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionRules.h"
#include "game/play/QuestionSelection.h"
#include "game/play/SlabText.h"

namespace {

// The round's steps, kept in g_Step. Set-up leads to arriving, then answering. A correct answer
// goes through returning to the award, which is the default case of QuestionStep. A pass, a wrong
// answer or a time-out goes back to set-up.
enum Step : int32_t {
    kSetUp = 0,
    kAnswering = 1,
    kReturning = 2,
    kArriving = 3,
    kAward = 4,
};

// Set on the shared question font at every set-up.
constexpr int32_t kQuestionFontSize = 32;

// The slab in front of the camera, and where it drifts after a time-out.
constexpr float kSlabShownPosition[3] = {8.45f, 115.054f, -272.407f};
constexpr float kSlabShownRotation[3] = {13.3f, 1.0f, 4.2f};
constexpr float kSlabLiftSeconds = 0.75f;
constexpr float kSlabTurnSeconds = 0.5625f;
constexpr float kSlabReturnSeconds = 1.0f;
// The time-out drift lasts 2.75 s, longer than the 2.5 s time-out pause, and moves the slab
// without turning it.
constexpr float kTimeOutPosition[3] = {3.45f, 119.054f, -281.407f};
constexpr float kTimeOutDriftSeconds = 2.75f;

// The light "Dynamic" dims while the slab is up.
constexpr float kLit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kDimmed[4] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr float kDimSeconds = 0.5f;
constexpr float kRelightSeconds = 1.5f;

// Step timer pauses.
constexpr float kArrivalPause = 0.75f;
constexpr float kPassPause = 1.5f;
constexpr float kWrongPause = 1.5f;
constexpr float kTimeOutPause = 2.5f;

// Storms of the board scene.
constexpr float kTimeOutStorm = 2.5f;
constexpr float kTryAgainStorm = 1.0f;
constexpr float kWrongStorm = 1.5f;

constexpr float kHeartBeatBelowSeconds = 5.0f;
constexpr float kBarBlinkSeconds = 0.25f;
constexpr float kIconPulseScale = 1.25f;
constexpr float kIconPulseSeconds = 0.2f;
// Answer picks one of these WitchDead sounds at random for a correct answer.
constexpr int32_t kWitchDeadVariants = 4;
constexpr int32_t kStabTryAgain = 1;
constexpr int32_t kStabWrong = 0;

// The panel redrawn under the marks: the whole panel after a time-out, the answers' part after a
// pass (source in the panel picture, destination on the slab).
constexpr SRect kTimeOutPanelSource = {38, 0, 493, 328};
constexpr int32_t kTimeOutPanelX = 38;
constexpr int32_t kTimeOutPanelY = 78;
// The pass source starts 84 rows lower in the panel and is drawn 84 rows lower on the slab (162
// against 78). Both redraws therefore keep the panel in the same place.
constexpr SRect kPassPanelSource = {38, 84, 493, 328};
constexpr int32_t kPassPanelX = 38;
constexpr int32_t kPassPanelY = 162;

constexpr const char* kCorrectMark = "TexPack.tid>>correct.tga";
constexpr const char* kWrongMark = "TexPack.tid>>wrong.tga";
constexpr const char* kTryAgainMark = "TexPack.tid>>try again.tga";
constexpr const char* kPassMark = "TexPack.tid>>passque.tga";
constexpr const char* kTimeOutMark = "TexPack.tid>>Time-Out-2.tga";

// A touched bar: each pixel is screened with this warm light (red, green, blue), so the purple
// bar turns a lit violet and its white text stays white.
constexpr uint32_t kHighlightLight[3] = {120, 80, 10};
// The bars' ends are rounded with this share of the bar's height.
constexpr float kBarRounding = 0.47f;

// Persists between calls; QuestionReset and every path that ends a question put it back to kSetUp.
int32_t g_Step = kSetUp;
// Started in SetUp, so the time the slab takes to arrive already counts against the answer time.
CTimer g_AnswerTimer;
// Recomputed at each set-up that finds a question; when false, FlySlab places the slab at once
// instead of flying it.
bool g_FastMachine = true;

// ---------------------------------------------------------------------------------------------
// Pictures drawn onto the slab, loaded once (the renderer keeps them) and copied pixel by pixel.

struct SLoadedPicture {
    std::string path;
    std::unique_ptr<CNode2D> node;
};

// Looks up the path in a cache that lives for the whole program. Nodes are held by unique_ptr, so
// returned pointers stay valid as the vector grows. A path that failed to load keeps its node and
// is tried again at the next lookup.
CNode2D* Picture(const char* path) {
    static std::vector<SLoadedPicture> loaded;
    for (SLoadedPicture& picture : loaded) {
        if (picture.path == path) {
            // A renderer closed since then took the texture with it.
            if (!picture.node->HasPicture() && !picture.node->Load(path)) {
                return nullptr;
            }
            return picture.node.get();
        }
    }
    auto node = std::make_unique<CNode2D>();
    node->SetVisible(false);
    const bool ok = node->Load(path);
    loaded.push_back({path, std::move(node)});
    return ok ? loaded.back().node.get() : nullptr;
}

// Four bytes per pixel, with rows pitch bytes apart; memcpy avoids depending on the alignment of
// the address.
uint32_t ReadPixel(const uint8_t* bits, int32_t pitch, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, bits + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4u * x, 4);
    return pixel;
}

void WritePixel(uint8_t* bits, int32_t pitch, int32_t x, int32_t y, uint32_t pixel) {
    std::memcpy(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4u * x, &pixel, 4);
}

// Straight-alpha "over" for each colour channel: an over alpha of 128 with red 255 on black gives
// red 128. Over an opaque pixel the alpha becomes 128 + 255 * 127 / 255 = 255.
uint32_t BlendOver(uint32_t over, uint32_t under) {
    const uint32_t alpha = over >> 24;
    if (alpha == 255) {
        return over;
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (over >> shift) & 0xFF;
        const uint32_t b = (under >> shift) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha)) / 255) << shift;
    }
    const uint32_t outAlpha = alpha + (under >> 24) * (255 - alpha) / 255;
    return out | (outAlpha << 24);
}

// Copies `source` of the picture (null: all of it) onto the slab with its top-left corner at
// (x, y), or centred on (x, y); clear and magenta pixels are left out, translucent ones blended.
void DrawPicture(CNode2D* slab, const char* path, const SRect* source, int32_t x, int32_t y,
                 bool centred) {
    CNode2D* picture = Picture(path);
    // Nothing is drawn when either picture is missing, the slab has no pixels, or pictures are
    // switched off.
    if (slab == nullptr || picture == nullptr || !slab->HasPicture() ||
        g_VideoDevice.PicturesOff()) {
        return;  // also when nothing is drawn: the slab is never seen
    }
    if (picture->packRotation != 0.0f) {
        // A pack member stored on its side: the engine's copy turns it upright.
        DrawPictureOntoNode(path, source, slab, x, y, centred ? 0 : 1);
        return;
    }
    // The source is clipped to the picture; one that ends up empty draws nothing.
    SRect from =
        source != nullptr ? *source : SRect{0, 0, picture->imageWidth, picture->imageHeight};
    from.left = std::max(from.left, 0);
    from.top = std::max(from.top, 0);
    from.right = std::min(from.right, picture->imageWidth);
    from.bottom = std::min(from.bottom, picture->imageHeight);
    if (from.right <= from.left || from.bottom <= from.top) {
        return;
    }
    // Centring moves the corner back by half the clipped size: a 100 by 40 source centred on (256,
    // 200) starts at (206, 180).
    if (centred) {
        x -= (from.right - from.left) / 2;
        y -= (from.bottom - from.top) / 2;
    }
    int32_t fromPitch = 0;
    // The picture is locked before the slab and unlocked after it, also when the slab lock fails.
    const uint8_t* fromBits = picture->LockPixels(&fromPitch);
    if (fromBits == nullptr) {
        return;
    }
    int32_t toPitch = 0;
    uint8_t* toBits = slab->LockPixels(&toPitch);
    if (toBits != nullptr) {
        for (int32_t sy = from.top; sy < from.bottom; ++sy) {
            // Rows and columns outside the slab are skipped one by one, so a picture may hang over
            // any edge.
            const int32_t ty = y + sy - from.top;
            if (ty < 0 || ty >= slab->imageHeight) {
                continue;
            }
            for (int32_t sx = from.left; sx < from.right; ++sx) {
                const int32_t tx = x + sx - from.left;
                if (tx < 0 || tx >= slab->imageWidth) {
                    continue;
                }
                const uint32_t pixel = ReadPixel(fromBits, fromPitch, sx, sy);
                // Only the colour bits are compared with the key colour, whatever the pixel's
                // alpha.
                if ((pixel >> 24) == 0 || (pixel & 0xFFFFFFu) == CNode2D::kKeyColour) {
                    continue;
                }
                WritePixel(toBits, toPitch, tx, ty,
                           BlendOver(pixel, ReadPixel(toBits, toPitch, tx, ty)));
            }
        }
        slab->UnlockPixels();
    }
    picture->UnlockPixels();
}

// Brightens answer slot k's bar on the slab: its rounded body and its letter badge.
void HighlightBar(CNode2D* slab, int32_t slot) {
    if (slab == nullptr || !slab->HasPicture()) {
        return;
    }
    int32_t pitch = 0;
    uint8_t* bits = slab->LockPixels(&pitch);
    if (bits == nullptr) {
        return;
    }
    // The slot comes from Answering's loop, which keeps it below both AnswerCount and
    // kAnswerSlots.
    const SAnswerBar& shape = kAnswerBars[static_cast<size_t>(slot)];
    const SRect& bar = shape.body;
    // The test area covers both the bar and the badge's circle. The +1 keeps the circle's
    // rightmost column and lowest row inside the exclusive right and bottom.
    const SRect area = {std::min(bar.left, shape.badgeX - shape.badgeRadius),
                        std::min(bar.top, shape.badgeY - shape.badgeRadius),
                        std::max(bar.right, shape.badgeX + shape.badgeRadius + 1),
                        std::max(bar.bottom, shape.badgeY + shape.badgeRadius + 1)};
    const float radius = static_cast<float>(bar.bottom - bar.top) * kBarRounding;
    const float leftCentre = static_cast<float>(bar.left) + radius;
    const float rightCentre = static_cast<float>(bar.right) - radius;
    const float bodyTop = static_cast<float>(bar.top);
    const float bodyBottom = static_cast<float>(bar.bottom);
    for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, slab->imageHeight); ++y) {
        for (int32_t x = std::max(area.left, 0); x < std::min(area.right, slab->imageWidth); ++x) {
            // Pixel centres are tested, so a pixel counts when its middle lies inside the shape.
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            // A rounded rectangle: the distance to its inner rectangle is at most the radius.
            const float nearestX = std::clamp(px, leftCentre, rightCentre);
            // The radius is just under half the bar's height, so the clamp for y spans a narrow
            // strip, 2.4 pixels for a 40-pixel bar. The ends therefore come out almost
            // semicircular.
            const float nearestY = std::clamp(py, bodyTop + radius, bodyBottom - radius);
            const bool inBody = py >= bodyTop && py <= bodyBottom &&
                                std::hypot(px - nearestX, py - nearestY) <= radius;
            const bool inBadge = std::hypot(px - static_cast<float>(shape.badgeX),
                                            py - static_cast<float>(shape.badgeY)) <=
                                 static_cast<float>(shape.badgeRadius);
            if (!inBody && !inBadge) {
                continue;
            }
            uint32_t pixel = ReadPixel(bits, pitch, x, y);
            // Alpha is kept; channel 0 (red) sits at bits 16..23, then green and blue.
            uint32_t lit = pixel & 0xFF000000u;
            for (int channel = 0; channel < 3; ++channel) {
                const int shift = 16 - 8 * channel;
                const uint32_t c = (pixel >> shift) & 0xFF;
                const uint32_t l = kHighlightLight[channel];
                lit |= (255 - (255 - c) * (255 - l) / 255) << shift;
            }
            WritePixel(bits, pitch, x, y, lit);
        }
    }
    slab->UnlockPixels();
}

// ---------------------------------------------------------------------------------------------

CText* QuestionFont() {
    return FindText("QuestionFont", 0);
}

// The shared font's colour is swapped for this one text and then put back.
void DrawSlotText(CNode2D* slab, int32_t slot, uint32_t colour) {
    CText* font = QuestionFont();
    if (font == nullptr) {
        return;
    }
    const uint32_t saved = font->colour;
    font->colour = colour;
    DrawSlabTextOnNode(*font, slab, CurrentGame.AnswerTexts[static_cast<size_t>(slot)],
                       kAnswerTextRects[static_cast<size_t>(slot)]);
    font->colour = saved;
}

// The panel's answer bar under slot k's text, drawn again (before a text is redrawn in grey).
void RestoreBar(CNode2D* slab, int32_t slot) {
    // The text rectangle is in slab coordinates; subtracting the picture's top on the slab gives
    // the source. A text top of 300 on a panel drawn from row 78 reads panel row 222.
    const SRect& text = kAnswerTextRects[static_cast<size_t>(slot)];
    const int32_t top = slot == 3 ? kFourthAnswerBarTop : kQuestionPanelTop;
    const SRect source = {text.left, text.top - top, text.right, text.bottom - top};
    DrawPicture(slab, slot == 3 ? kFourthAnswerBar : kQuestionPanel, &source, text.left, text.top,
                false);
}

// The segment's picture under the part of the panel about to be redrawn, so that the panel's
// translucent parts do not show the texts drawn before.
void RedrawPanel(CNode2D* slab, const SRect& source, int32_t x, int32_t y) {
    const char* segment = BoardSegments[static_cast<size_t>(CurrentGame.Position)].picture;
    const SRect under = {x, y, x + source.right - source.left, y + source.bottom - source.top};
    DrawPicture(slab, segment, &under, x, y, false);
    DrawPicture(slab, kQuestionPanel, &source, x, y, false);
    // The fourth bar is drawn again in full whenever there are four answers, since the redrawn
    // panel part may have covered it.
    if (CurrentGame.AnswerCount == 4) {
        DrawPicture(slab, kFourthAnswerBar, nullptr, 0, kFourthAnswerBarTop, false);
    }
}

CNode2D* SlabPicture() {
    CNode2D* slab = FindNode2D("QuestionSegmentTexture", 0);
    if (slab == nullptr) {
        return nullptr;
    }
    // A missing or wrongly sized picture is loaded again as an empty kSlabPictureSize square and
    // hidden; null comes back when that still leaves no picture.
    if (!slab->HasPicture() || slab->imageWidth != kSlabPictureSize ||
        slab->imageHeight != kSlabPictureSize) {
        const SRect size = {0, 0, kSlabPictureSize, kSlabPictureSize};
        slab->Load(nullptr, nullptr, &size);
        slab->SetVisible(false);
    }
    return slab->HasPicture() ? slab : nullptr;
}

// ---------------------------------------------------------------------------------------------

void CountQuestionEvent(const char* event) {
    // Counted in the journal under "Questions" by event and by the current difficulty's name.
    g_Journal.CountFormatted("Questions", event, "%s", CurrentGame.DifficultyName.c_str());
}

void RestartThunder() {
    PlayItemSound("ThunderAmbient");
}

void PulseIcon(const char* name) {
    CNode2D* icon = FindNode2D(name, 0);
    if (icon == nullptr) {
        return;
    }
    icon->RemoveEffect(nullptr);
    // The scale is reset to 1 before a new pulse, so a second press restarts the pulse from normal
    // size.
    icon->scaleX = 1.0f;
    icon->scaleY = 1.0f;
    icon->AddEffect(MakeRangeEffect(EEffectKind::Scale, 1.0f, kIconPulseScale, kIconPulseSeconds,
                                    false, true, false));
    icon->frameCallback = RunEffectsEachFrame;
}

CNode3D* Slab() {
    return FindNode3D("QuestionSegment", 0);
}

CNode3D* BoardSegmentAt(int32_t position) {
    return FindNode3D("BoardSegment", position);
}

float Wrap180(float angle) {
    // Brings an angle into -180..180, keeping 180 itself: 270 becomes -90, -180 becomes 180 and
    // 540 becomes 180.
    angle = std::fmod(angle, 360.0f);
    if (angle > 180.0f) {
        angle -= 360.0f;
    } else if (angle <= -180.0f) {
        angle += 360.0f;
    }
    return angle;
}

// The board segment's place in the scene: it hangs on the board's axis, which turns about y.
void SegmentPlace(int32_t position, float at[3], float turn[3]) {
    // Everything stays zero when the segment is missing.
    at[0] = at[1] = at[2] = 0.0f;
    turn[0] = turn[1] = turn[2] = 0.0f;
    CNode3D* segment = BoardSegmentAt(position);
    if (segment == nullptr) {
        return;
    }
    const CNode3D::Vec3 p = segment->GetPosition();
    const CNode3D::Vec3 r = segment->GetRotation();
    // Only the board's turn about y is added; the segment's own position is used as it is.
    float axisTurn = 0.0f;
    if (CNode3D* axis = FindNode3D("Board", 0)) {
        axisTurn = axis->GetRotation()[1];
    }
    at[0] = p[0];
    at[1] = p[1];
    at[2] = p[2];
    turn[0] = Wrap180(r[0]);
    turn[1] = Wrap180(r[1] + axisTurn);
    turn[2] = Wrap180(r[2]);
}

// Flies the slab from where it is to a place (and turn, when given); a slower machine jumps. So
// does a slab whose model failed to load: such a node is not in the frame cycle, its effects
// would never run out, and the round would wait on them for ever.
void FlySlab(const float from[3], const float to[3], float moveSeconds, const float* turnFrom,
             const float* turnTo, float turnSeconds) {
    CNode3D* slab = Slab();
    if (slab == nullptr) {
        return;
    }
    slab->RemoveEffect(nullptr);
    // On a machine not judged fast, or with no scene node, the slab is placed at the end at once,
    // turned only when a turn is given.
    if (!g_FastMachine || !slab->HasSceneNode()) {
        slab->SetPosition(to[0], to[1], to[2]);
        if (turnTo != nullptr) {
            slab->SetRotation(turnTo[0], turnTo[1], turnTo[2]);
        }
        return;
    }
    slab->SetPosition(from[0], from[1], from[2]);
    slab->AddEffect(CEffect::Create(EEffectKind::Move, from, to, moveSeconds));
    // The rotation is added only when both turns are given; the time-out drift passes neither and
    // keeps the slab's current turn.
    if (turnFrom != nullptr && turnTo != nullptr) {
        slab->SetRotation(turnFrom[0], turnFrom[1], turnFrom[2]);
        slab->AddEffect(CEffect::Create(EEffectKind::Rotate, turnFrom, turnTo, turnSeconds));
    }
    // The per-frame callback runs the effects, and SlabMoving watches them run out.
    slab->callback = RunEffectsEachFrame3D;
}

bool SlabMoving() {
    CNode3D* slab = Slab();
    // A missing slab counts as stopped, so the arriving and returning steps never wait on it.
    return slab != nullptr && !slab->Effects().empty();
}

void LiftSlab() {
    // Dims the Dynamic light from full to 0.2 over half a second while the slab rises from the
    // segment's place to the front of the camera.
    GameSceneLights().FadeColour("Dynamic", nullptr, kLit, kDimmed, kDimSeconds);
    float at[3];
    float turn[3];
    SegmentPlace(CurrentGame.Position, at, turn);
    FlySlab(at, kSlabShownPosition, kSlabLiftSeconds, turn, kSlabShownRotation, kSlabTurnSeconds);
}

void ReturnSlab() {
    CNode3D* slab = Slab();
    float at[3];
    float turn[3];
    SegmentPlace(CurrentGame.Position, at, turn);
    if (slab == nullptr) {
        return;
    }
    // Flies back from wherever the slab now is, so a return after a partial move starts without a
    // jump.
    const CNode3D::Vec3 p = slab->GetRelativePosition();
    const CNode3D::Vec3 r = slab->GetRotation();
    const float from[3] = {p[0], p[1], p[2]};
    const float turnFrom[3] = {Wrap180(r[0]), Wrap180(r[1]), Wrap180(r[2])};
    FlySlab(from, at, kSlabReturnSeconds, turnFrom, turn, kSlabReturnSeconds);
}

// ---------------------------------------------------------------------------------------------

bool PickAndShuffle() {
    QuestionBank& bank = GameQuestionBank();
    questions::QuestionRequest request;
    request.level = GetCurrentGameLevel();
    request.questionsAsked = CurrentGame.QuestionsAsked;
    request.forcedDifficulty = CurrentGame.ForcedDifficulty;
    questions::QuestionPicked picked;
    const bool selected = PickQuestion(bank, request, picked);
    // The difficulty is recorded even when no question is found.
    CurrentGame.Difficulty = picked.difficulty;
    CurrentGame.DifficultyName = picked.difficultyName;
    if (!selected) {
        return false;
    }
    std::vector<std::string> fields;
    for (int32_t f = 0; f < bank.FieldCount(); ++f) {
        fields.emplace_back(bank.Field(f), bank.FieldLength(f));
    }
    // Texts end at a NUL byte, as the font would read them.
    for (std::string& field : fields) {
        field.resize(std::strlen(field.c_str()));
    }
    const int32_t fieldCount = static_cast<int32_t>(fields.size());
    // AnswerCountFor decides from the field count and the questions asked so far how many answers
    // are shown; all of them start open.
    CurrentGame.AnswerCount = AnswerCountFor(fieldCount, CurrentGame.QuestionsAsked);
    CurrentGame.AnswersLeft = CurrentGame.AnswerCount;
    CurrentGame.QuestionText = fieldCount > 0 ? fields[0] : std::string();
    CurrentGame.AnswerTexts = {};
    // ShuffleAnswers is given every field, the question included.
    ShuffleAnswers(CurrentGame, fields.data(), fieldCount);
    return true;
}

void SetUp(SPlayLoop& loop) {
    // Cleared first, so the award step adds only what a correct answer to this question sets.
    CurrentGame.PendingAward = 0;
    if (!PickAndShuffle()) {
        // No question to ask: play cannot go on (the game loop ends at the quit request).
        CEng::RequestQuit();
        return;
    }
    const int32_t level = GetPlatformPerformanceLevel();
    // True when the level lies in 0..kSlowMachineLevel.
    g_FastMachine = level >= 0 && level <= kSlowMachineLevel;

    if (CText* font = QuestionFont()) {
        font->colour = kAnswerTextColour;
        font->size = kQuestionFontSize;
    }
    if (CNode3D* segment = BoardSegmentAt(CurrentGame.Position)) {
        segment->SetVisible(false);
    }
    CNode3D* slab = Slab();
    if (slab != nullptr) {
        slab->SetVisible(true);
    }
    // The slab texture is drawn afresh for each question, then handed to the 3D slab.
    CNode2D* picture = SlabPicture();
    DrawQuestionSlab(picture);
    if (slab != nullptr && picture != nullptr) {
        slab->SetTextureFromNode(*picture);
    }

    // After a pass the slab is already up, so it is not lifted again and the replacement question
    // is not counted as asked.
    if (CurrentGame.ReaskPending == 0) {
        LiftSlab();
        ++CurrentGame.QuestionsAsked;
    }
    // Every slot opens again for the new question.
    CurrentGame.SlotClosed = {};
    CurrentGame.ReaskPending = 0;

    loop.stepTimer.Start(kArrivalPause);
    StopItemSound("HeartBeat");
    ShowBarFraction(FindNode2D("TimerBar", 0), 0.0f);
    PlayItemSound("SlabSlide");
    g_AnswerTimer.Start(kAnswerSeconds);
    // Arriving waits only for the slab's motion to end, not for the step timer.
    g_Step = kArriving;
}

void TimeOut(SPlayLoop& loop) {
    PlayItemSound("Ghostly");
    PlayItemSound("Monster");
    CNode2D* slab = SlabPicture();
    RedrawPanel(slab, kTimeOutPanelSource, kTimeOutPanelX, kTimeOutPanelY);
    DrawPicture(slab, kTimeOutMark, nullptr, kMarkCentreX, kTimeOutMarkY, true);
    CountQuestionEvent("TimeOut");

    g_Input.ClearEvents();
    FlashBoardLightning();
    RestartThunder();
    StartBoardStorm(kTimeOutStorm);
    StopItemSound("HeartBeat");

    if (CNode3D* node = Slab()) {
        const CNode3D::Vec3 p = node->GetRelativePosition();
        const float from[3] = {p[0], p[1], p[2]};
        FlySlab(from, kTimeOutPosition, kTimeOutDriftSeconds, nullptr, nullptr, 0.0f);
    }
    CommandGroup("Timer", EGroupCode::Hide2D);
    CommandGroup("Timer2", EGroupCode::Hide2D);

    // The helps are spent and the HUD hidden before play moves to GameOver; g_Step goes back to
    // set-up for the next game.
    CurrentGame.HudHidden = 1;
    CurrentGame.TryAgains = 0;
    CurrentGame.Passes = 0;
    CurrentGame.RemoveAnswers = 0;

    loop.stepTimer.Start(kTimeOutPause);
    g_Step = kSetUp;
    CurrentGame.State = PlayState::GameOver;
}

void WarnOfEnd(float remaining) {
    CNode2D* bar = FindNode2D("TimerBar", 0);
    if (remaining < kHeartBeatBelowSeconds) {
        LoopItemSound("HeartBeat");
        // The blink period is set only while it is 0, so it is not restarted each frame.
        if (bar != nullptr && bar->blinkPeriod == 0.0f) {
            bar->blinkPeriod = kBarBlinkSeconds;
        }
    } else {
        StopItemSound("HeartBeat");
        if (bar != nullptr) {
            bar->blinkPeriod = 0.0f;
            bar->SetVisible(true);
        }
    }
    // The bar shows the elapsed share: 0 at the start and 1 when time runs out.
    ShowBarFraction(bar, g_AnswerTimer.GetElapsed() / kAnswerSeconds);
}

void Pass(SPlayLoop& loop) {
    StopItemSound("HeartBeat");
    PlayItemSound("DumDum");
    PlayItemSound("WeirdBreath");
    PulseIcon("PassIcon");
    CountQuestionEvent("Pass");
    CNode2D* slab = SlabPicture();
    RedrawPanel(slab, kPassPanelSource, kPassPanelX, kPassPanelY);
    // One pass mark for each shown answer row.
    for (int32_t k = 0; k < CurrentGame.AnswerCount; ++k) {
        DrawPicture(slab, kPassMark, nullptr, kMarkCentreX, kPassMarkRows[static_cast<size_t>(k)],
                    true);
    }
    loop.stepTimer.Start(kPassPause);
    --CurrentGame.Passes;
    // The pending re-ask makes the next set-up put a new question onto the slab already up,
    // without lifting the slab or counting the question.
    CurrentGame.ReaskPending = 1;
    g_Step = kSetUp;
}

void RemoveAnswer() {
    PlayItemSound("DumDum");
    PlayItemSound("ChruchBell");
    PulseIcon("RemoveAnswerIcon");
    CountQuestionEvent("RemoveAnswer");
    const int32_t slot = SlotToRemove(CurrentGame);
    // With no slot returned nothing closes, but the help is still spent.
    if (slot >= 0) {
        CurrentGame.SlotClosed[static_cast<size_t>(slot)] = 1;
        --CurrentGame.AnswersLeft;
        CNode2D* slab = SlabPicture();
        RestoreBar(slab, slot);
        DrawSlotText(slab, slot, kRemovedAnswerColour);
    }
    --CurrentGame.RemoveAnswers;
}

void Answer(SPlayLoop& loop, int32_t slot) {
    CNode2D* slab = SlabPicture();
    HighlightBar(slab, slot);
    const int32_t row = kAnswerMarkRows[static_cast<size_t>(slot)];
    // A correct answer only notes the award here; it reaches the score in the award step, after
    // the slab is back.
    if (slot == CurrentGame.CorrectSlot) {
        StopItemSound("HeartBeat");
        PlayItemSound("WitchDead", static_cast<int32_t>(CEng::Random(kWitchDeadVariants)));
        DrawPicture(slab, kCorrectMark, nullptr, kMarkCentreX, row - kCorrectMarkRise, true);
        CountQuestionEvent("Correct");
        ReturnSlab();
        CurrentGame.PendingAward = BoardSegments[static_cast<size_t>(CurrentGame.Position)].value;
        GameSceneLights().FadeColour("Dynamic", nullptr, kDimmed, kLit, kRelightSeconds);
        g_Step = kReturning;
    } else if (CurrentGame.TryAgains > 0) {
        StartBoardStorm(kTryAgainStorm);
        PlayItemSound("Stab", kStabTryAgain);
        DrawPicture(slab, kTryAgainMark, nullptr, kMarkCentreX, row - kTryAgainMarkRise, true);
        CountQuestionEvent("TryAgain");
        // SetUp has already counted the first question, so QuestionsAsked is 1 during it and the
        // try-again there costs nothing.
        if (CurrentGame.QuestionsAsked >= 2) {
            --CurrentGame.TryAgains;
        } else {
            // The game's first question: the try-again is free, with a flash to show it.
            FlashBoardLightning();
            RestartThunder();
        }
        --CurrentGame.AnswersLeft;
    } else {
        StopItemSound("HeartBeat");
        FlashBoardLightning();
        RestartThunder();
        StartBoardStorm(kWrongStorm);
        PlayItemSound("Stab", kStabWrong);
        DrawPicture(slab, kWrongMark, nullptr, kMarkCentreX, row, true);
        CountQuestionEvent("Wrong");
        loop.stepTimer.Start(kWrongPause);
        g_Step = kSetUp;
        CurrentGame.State = PlayState::GameOver;
    }
    // Every branch closes the touched slot, so the same bar cannot be answered twice.
    CurrentGame.SlotClosed[static_cast<size_t>(slot)] = 1;
}

void Answering(SPlayLoop& loop) {
    const float remaining = g_AnswerTimer.GetRemaining();
    // Only a negative remaining time is a time-out; at exactly 0 an answer is still taken.
    if (remaining < 0.0f) {
        TimeOut(loop);
        return;
    }
    WarnOfEnd(remaining);
    // The icons are tested every frame so that a simulated press reaches them too; a real touch
    // presses them only in the frame of a click.
    if (CurrentGame.Passes > 0 && IsPressed("PassIcon", 0, EItemMode::Flat)) {
        Pass(loop);
        return;
    }
    // Removing an answer needs at least two still open, so one always remains.
    if (CurrentGame.RemoveAnswers > 0 && CurrentGame.AnswersLeft >= 2 &&
        IsPressed("RemoveAnswerIcon", 0, EItemMode::Flat)) {
        RemoveAnswer();
        return;
    }
    // After the helps, at most one answer per frame: the first open slot whose touch area holds
    // the press.
    if (g_Input.left.pressed == 0) {
        return;
    }
    const int32_t x = g_Input.left.pressX;
    const int32_t y = g_Input.left.pressY;
    for (int32_t k = 0; k < CurrentGame.AnswerCount && k < kAnswerSlots; ++k) {
        if (CEng::PointInRect(x, y, &kAnswerTouchAreas[static_cast<size_t>(k)]) &&
            CurrentGame.SlotClosed[static_cast<size_t>(k)] == 0) {
            Answer(loop, k);
            return;
        }
    }
}

}  // namespace

int32_t QuestionRoundStep() {
    return g_Step;
}

// Rebuilds the whole slab texture. Every row is set to zero bytes, then the segment picture, the
// panel and, for four answers, the fourth bar are drawn. The question and answer texts go on last.
bool DrawQuestionSlab(CNode2D* texture) {
    if (texture == nullptr || !texture->HasPicture()) {
        return false;
    }
    int32_t pitch = 0;
    if (uint8_t* bits = texture->LockPixels(&pitch)) {
        for (int32_t y = 0; y < texture->imageHeight; ++y) {
            std::memset(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch), 0,
                        4u * static_cast<size_t>(texture->imageWidth));
        }
        texture->UnlockPixels();
    }
    DrawPicture(texture, BoardSegments[static_cast<size_t>(CurrentGame.Position)].picture, nullptr,
                0, 0, false);
    DrawPicture(texture, kQuestionPanel, nullptr, 0, kQuestionPanelTop, false);
    if (CurrentGame.AnswerCount == 4) {
        DrawPicture(texture, kFourthAnswerBar, nullptr, 0, kFourthAnswerBarTop, false);
    }
    CText* font = QuestionFont();
    // Without the font the slab keeps its pictures and still counts as drawn.
    if (font == nullptr) {
        return true;
    }
    const uint32_t saved = font->colour;
    font->colour = kAnswerTextColour;
    int32_t textPitch = 0;
    // The texture is locked a second time for the text, since DrawPicture locks and unlocks it on
    // its own.
    uint8_t* bits = texture->LockPixels(&textPitch);
    if (bits != nullptr) {
        const auto draw = [&](const std::string& text, const SRect& rect) {
            const SSlabTextLayout layout = LayOutSlabText(*font, text, rect);
            DrawSlabText(*font, layout, rect, bits, texture->imageWidth, texture->imageHeight,
                         textPitch);
        };
        draw(CurrentGame.QuestionText, kQuestionTextRect);
        for (int32_t k = 0; k < CurrentGame.AnswerCount && k < kAnswerSlots; ++k) {
            draw(CurrentGame.AnswerTexts[static_cast<size_t>(k)],
                 kAnswerTextRects[static_cast<size_t>(k)]);
        }
        texture->UnlockPixels();
    }
    font->colour = saved;
    return true;
}

void QuestionReset() {
    // Puts the round back to set-up, so the next QuestionStep starts a new question.
    g_Step = kSetUp;
}

void QuestionStep(SPlayLoop& loop) {
    switch (g_Step) {
        case kSetUp:
            SetUp(loop);
            break;
        case kArriving:
            // The slide sound runs until the slab stops.
            if (!SlabMoving()) {
                StopItemSound("SlabSlide");
                g_Step = kAnswering;
            }
            break;
        case kAnswering:
            Answering(loop);
            break;
        case kReturning:
            if (!SlabMoving()) {
                // Once the slab is back, the board segment reappears and the slab hides, swapping
                // the two again.
                if (CNode3D* segment = BoardSegmentAt(CurrentGame.Position)) {
                    segment->SetVisible(true);
                }
                if (CNode3D* slab = Slab()) {
                    slab->SetVisible(false);
                }
                g_Step = kAward;
            }
            break;
        default:
            // The award step adds a pending award to the score once, then moves play to NumberStop
            // with the round ready for the next set-up.
            if (CurrentGame.PendingAward != 0) {
                CurrentGame.Score += CurrentGame.PendingAward;
                CurrentGame.ScoreChanged = 1;
            }
            g_Step = kSetUp;
            CurrentGame.State = PlayState::NumberStop;
            break;
    }
}
