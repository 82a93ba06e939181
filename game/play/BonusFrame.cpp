// The bonus game frame: see BonusFrame.h for its steps.
#include "game/play/BonusFrame.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SceneEffects.h"
#include "engine/assets/Text.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/services/Journal.h"
#include "engine/video/Effect.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Pick3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/Touches.h"
#include "game/play/BonusTable.h"
#include "game/play/PlayItems.h"
#include "game/play/PlayStates.h"

namespace {

// The layer that ShowResultPanel adds its panel to.
constexpr int32_t kGameLayer = 0;

constexpr float kPanelX = 399.0f;
constexpr float kPanelY = 299.0f;
constexpr float kPanelFadeInSeconds = 0.667f;
constexpr float kPanelFadeOutSeconds = 0.25f;
constexpr int32_t kInstructionSize = 56;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// A box within the instruction picture, 252 wide (283 - 31) and 77 high (165 - 88), that
// DrawPanelText fits the text into.
constexpr SRect kInstructionBox = {31, 88, 283, 165};

// The decorations that slide while the camera rises, and the heights they slide to.
struct SDecoration {
    const char* name;
    int32_t index;
    // The y the node slides to while the camera rises; the node's own y is saved in decorationY so
    // it can slide back.
    float bonusY;
};
constexpr std::array<SDecoration, 5> kDecorations = {{
    {"Sky", 0, 237.0f},
    {"Sky", 1, 237.0f},
    {"Trees", 0, 239.0f},
    {"Trees", 1, 239.0f},
    {"Moon", 0, 102.0f},
}};

// The toss that throws the display items off the screen.
constexpr int32_t kTossSlot = 2;
constexpr float kTossSpeedY = 22.0f;
constexpr float kTossLimitY = -36.0f;

// The question segment's rise to its place behind the bonus table, as a sign.
constexpr const char* kSkillPicture = "SKILL.png";
constexpr float kSegmentTurnSeconds = 0.375f;
constexpr float kSegmentMoveSeconds = 0.5f;
constexpr float kSegmentDistance = 200.0f;  // from the bonus camera, behind the table
constexpr float kSegmentScale = 3.0f;

// Result panels.
constexpr const char* kWellDonePicture = "TexPack.tid>>Well-Done-Panel.tga";
constexpr const char* kBadLuckPicture = "TexPack.tid>>Bad-Luck-Panel.TGA";
constexpr int32_t kResultSize = 80;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr SRect kPerfectBox = {19, 88, 267, 165};
constexpr SRect kWonBox = {19, 88, 266, 165};
constexpr SRect kLostBox = {19, 88, 266, 165};
constexpr float kResultX = 477.0f;
constexpr float kResultStartY = 702.0f;
constexpr float kResultY = 299.0f;
constexpr float kResultRiseSeconds = 0.5f;
constexpr float kResultStaySeconds = 1.5f;
constexpr float kResultPauseSeconds = 0.75f;
// Milliseconds, passed as the command's argument when Timer2 fades in after the camera arrives.
constexpr float kTimer2FadeMs = 500.0f;
// From the bonus view the board no longer fills the screen below the trees: the night behind
// it, instead of the renderer's blue.
constexpr uint32_t kBonusNightColour = 0xFF140F28u;
// Milliseconds for the Timer group's fade-in in ComeBack.
constexpr float kTimerFadeMs = 1000.0f;

// What TossDisplayItems records for one display item so BringDisplayItemsBack can put it back. The
// position is cut to whole pixels. present is false when the item was not found at toss time, and
// then the item is left alone on the way back.
struct SRemembered {
    int32_t x = 0;
    int32_t y = 0;
    int32_t counter = 0;
    void* slot = nullptr;
    bool present = false;
};

// The state kept across the five steps of BonusStep. There is one global instance, and BonusReset
// sets it back to its defaults.
struct SBonusFrame {
    int32_t step = 0;
    float savedPosition[3] = {0, 0, 0};
    float savedTarget[3] = {0, 0, 0};
    float savedFieldOfView = 0.0f;
    // Set only when ActiveCameraPose gave a pose. Without one, neither Offer nor ComeBack starts a
    // flight.
    bool cameraSaved = false;
    uint32_t savedClearColour = 0;
    // Makes RestoreClearColour put the colour back once, whether Finish or BonusReset reaches it
    // first.
    bool clearColourSaved = false;
    CSceneEffects::CameraMove camera = nullptr;
    std::array<SRemembered, kTossedItemCount> items{};
    std::array<STossBlock, kTossedItemCount> tosses{};
    std::array<float, kDecorations.size()> decorationY{};
    std::array<bool, kDecorations.size()> decorationPresent{};
};
SBonusFrame g_Frame;

// Reached from both Finish and BonusReset; the flag makes a second call do nothing.
void RestoreClearColour() {
    if (g_Frame.clearColourSaved) {
        g_VideoDevice.clearColour = g_Frame.savedClearColour;
        g_Frame.clearColourSaved = false;
    }
}

void ReleaseCamera() {
    if (g_Frame.camera != nullptr) {
        g_SceneEffects.StopCameraMove(g_Frame.camera, true);
    }
}

void StartCamera(const float position[3], const float target[3], float fieldOfView) {
    // Stops any flight still running, so two camera moves never drive the camera at once.
    ReleaseCamera();
    g_Frame.camera =
        g_SceneEffects.StartCameraMove(position, target, fieldOfView, kBonusCameraSeconds, 0.0f);
}

// Once a frame while the camera flies; true when it has arrived (or there is no camera).
bool CameraArrived() {
    if (g_Frame.camera == nullptr) {
        return true;
    }
    // The flight is done once UpdateCameraMove returns false.
    return !g_SceneEffects.UpdateCameraMove(g_Frame.camera);
}

void SlideTo(CNode2D* node, float y) {
    const float from[3] = {node->x, node->y, 0.0f};
    const float to[3] = {node->x, y, 0.0f};
    node->RemoveEffect(nullptr);
    // The slide lasts kBonusCameraSeconds, so the decorations move in step with the camera flight.
    node->AddEffect(CEffect::Create(EEffectKind::Move, from, to, kBonusCameraSeconds));
    node->frameCallback = RunEffectsEachFrame;
}

void SlideDecorationsUp() {
    for (size_t i = 0; i < kDecorations.size(); ++i) {
        CNode2D* node = FindNode2D(kDecorations[i].name, kDecorations[i].index);
        // The presence check is repeated on the way back: SlideDecorationsBack moves a node only
        // if it was found here and is found again.
        g_Frame.decorationPresent[i] = node != nullptr;
        if (node == nullptr) {
            continue;
        }
        g_Frame.decorationY[i] = node->y;
        SlideTo(node, kDecorations[i].bonusY);
    }
}

void SlideDecorationsBack() {
    for (size_t i = 0; i < kDecorations.size(); ++i) {
        CNode2D* node = FindNode2D(kDecorations[i].name, kDecorations[i].index);
        if (node != nullptr && g_Frame.decorationPresent[i]) {
            SlideTo(node, g_Frame.decorationY[i]);
        }
    }
}

// Draws a panel's text into `box` of its picture at the largest size from `largest` down that
// holds it: each line of the text wrapped at spaces to the box's width, the lines one under
// the other, the block centred in the box's height. Nothing is cut at the box's edge unless not
// even the smallest size holds the text.
void DrawPanelText(CText& font, CNode2D* panel, const SRect& box, const std::string& text,
                   int32_t largest) {
    constexpr int32_t kSmallest = 10;
    // A loaded picture is the texture cache's, shared by every node that shows it and by every
    // later load: the text goes into a copy of the node's own, so that the next panel (a second
    // bonus game, the prize round's instructions) starts from the clean picture.
    if (panel->shared != 0) {
        panel->CloneTexture();
    }
    const int32_t width = box.right - box.left;
    const int32_t height = box.bottom - box.top;
    const int32_t savedSize = font.size;
    std::vector<std::string> lines;
    int32_t lineHeight = 0;
    // Tries sizes 56, 54, ... down to 10 in steps of 2. If none fits, the loop ends with font.size
    // still 10 and lines laid out for that size.
    for (int32_t size = largest; size >= kSmallest; size -= 2) {
        font.size = size;
        lines.clear();
        // Every line gets the height of "Ag", with a floor of 1 so the height tests and the
        // centring never use a zero height.
        lineHeight = std::max(1, font.Measure("Ag").height);
        bool fits = true;
        size_t at = 0;
        // With <= a text ending in '\n' still gives one more, empty paragraph; an empty paragraph
        // adds no line, so blank lines disappear.
        while (fits && at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string paragraph = text.substr(at, end - at);
            at = end + 1;
            std::string line;
            size_t word = 0;
            while (word < paragraph.size()) {
                size_t next = paragraph.find(' ', word);
                if (next == std::string::npos) {
                    next = paragraph.size();
                }
                const std::string piece = paragraph.substr(word, next - word);
                word = next + 1;
                // Doubled or leading spaces give empty pieces, which are skipped.
                if (piece.empty()) {
                    continue;
                }
                const std::string longer = line.empty() ? piece : line + " " + piece;
                if (font.Measure("%s", longer.c_str()).width <= width) {
                    line = longer;
                } else if (line.empty()) {
                    // This size fails and the outer while stops reading paragraphs. The lone word
                    // is still kept as a line in case this is the last size tried.
                    fits = false;  // one word wider than the box
                    line = piece;
                } else {
                    lines.push_back(line);
                    line = piece;
                }
            }
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        // A size fits when no word overflowed and the lines fit the height. For example, 3 lines
        // of 20 pixels fit the 77-pixel instruction box.
        if (fits && static_cast<int32_t>(lines.size()) * lineHeight <= height) {
            break;
        }
    }
    const int32_t top =
        box.top + std::max(0, (height - static_cast<int32_t>(lines.size()) * lineHeight) / 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t y = top + static_cast<int32_t>(i) * lineHeight;
        // Lines that would pass the bottom are dropped; this can only happen at the smallest size.
        if (y + lineHeight > box.bottom) {
            break;
        }
        const SRect row = {box.left, y, box.right, y + lineHeight};
        font.DrawInBox(panel, &row, "%s", lines[i].c_str());
    }
    font.size = savedSize;
}

void ShowInstructions(int32_t game) {
    CNode2D* panel = FindNode2D("InstructionPanel", 0);
    if (panel == nullptr) {
        return;
    }
    panel->RemoveEffect(nullptr);
    // Reloading the picture each time restores the clean instruction panel after an earlier
    // DrawPanelText drew into its copy.
    panel->Load(kInstructionPanelPicture);
    panel->x = kPanelX;
    panel->y = kPanelY;
    panel->blinkPeriod = 0.0f;
    panel->SetVisible(true);
    panel->AddEffect(
        MakeRangeEffect(EEffectKind::Alpha, 0.01f, 1.0f, kPanelFadeInSeconds, true, false, false));
    panel->frameCallback = RunEffectsEachFrame;
    if (CText* font = FindText("HoboTTF", 0)) {
        const int32_t size = font->size;
        const uint32_t colour = font->colour;
        font->colour = kWhite;
        DrawPanelText(*font, panel, kInstructionBox,
                      kBonusGames[static_cast<size_t>(game)].instructions, kInstructionSize);
        // Puts the shared font's size and colour back for other users.
        font->size = size;
        font->colour = colour;
    }
}

void HideInstructions() {
    CNode2D* panel = FindNode2D("InstructionPanel", 0);
    if (panel == nullptr) {
        return;
    }
    panel->RemoveEffect(nullptr);
    // The fade starts from the current opacity, so a panel still fading in does not jump to full
    // first.
    panel->AddEffect(MakeRangeEffect(EEffectKind::Alpha, panel->opacity, 0.01f,
                                     kPanelFadeOutSeconds, true, false, false));
    panel->AddEffect(MakeInstantEffect(EEffectKind::Hide));
    panel->frameCallback = RunEffectsEachFrame;
}

void TossDisplayItems() {
    // Records each item before tossing it, since the toss moves the node and uses slot kTossSlot.
    for (size_t i = 0; i < kTossedItems.size(); ++i) {
        SRemembered& remembered = g_Frame.items[i];
        CNode2D* node = FindNode2D(kTossedItems[i].name, kTossedItems[i].index);
        remembered.present = node != nullptr;
        if (node == nullptr) {
            continue;
        }
        remembered.x = static_cast<int32_t>(node->x);
        remembered.y = static_cast<int32_t>(node->y);
        remembered.counter = node->counter;
        remembered.slot = node->GetItem(kTossSlot);
        STossBlock& block = g_Frame.tosses[i];
        block = STossBlock{};
        // A draw of 3 gives 7 and a draw of 15 gives -5, so items fly off to either side.
        block.speedX = 10.0f - static_cast<float>(CEng::Random(20));
        block.speedY = kTossSpeedY;
        block.decelX = CEng::RandomFloat(0.4f, 0) + 0.5f;
        block.decelY = CEng::RandomFloat(0.4f, 0) + 3.9f;
        block.limitX = block.speedX;
        block.limitY = kTossLimitY;
        StartToss(node, block, kTossSlot, false);
    }
}

void BringDisplayItemsBack() {
    for (size_t i = 0; i < kTossedItems.size(); ++i) {
        const SRemembered& remembered = g_Frame.items[i];
        CNode2D* node = FindNode2D(kTossedItems[i].name, kTossedItems[i].index);
        if (node == nullptr || !remembered.present) {
            continue;
        }
        node->RemoveEffect(nullptr);
        // Clearing the callback stops the toss from moving the node after it is put back.
        node->frameCallback = nullptr;
        node->x = static_cast<float>(remembered.x);
        node->y = static_cast<float>(remembered.y);
        node->counter = remembered.counter;
        // Puts back whatever StartToss replaced in kTossSlot.
        node->SetItem(kTossSlot, remembered.slot);
    }
}

// The sign rises from the landed segment to its place behind the table.
void RaiseQuestionSegment() {
    CNode3D* board = FindNode3D("BoardSegment", CurrentGame.Position);
    CNode3D* sign = FindNode3D("QuestionSegment", 0);
    if (board != nullptr) {
        // Hides the landed segment, so the sign appears to lift out of it.
        board->SetVisible(false);
    }
    if (sign == nullptr) {
        return;
    }
    const SCameraPose view = BonusCameraPose(kBoardCameraPose);
    const CNode3D::Vec3 start =
        board != nullptr ? board->GetPosition() : CNode3D::Vec3{0.0f, 0.0f, -141.0f};
    const std::array<float, 3> end = TablePoint({0.0f, 0.0f});
    const std::array<float, 3> eye = view.position;
    // Behind the table, on the line from the camera through the table's centre.
    const float scale = kSegmentDistance / kTableDistance;
    // far lies on the line from the eye through the table centre, at kSegmentDistance /
    // kTableDistance of the eye-to-centre offset.
    const float far[3] = {eye[0] + (end[0] - eye[0]) * scale, eye[1] + (end[1] - eye[1]) * scale,
                          eye[2] + (end[2] - eye[2]) * scale};
    // middle keeps the start's x and z but takes far's height, so the first move only rises and
    // the second only crosses.
    const float middle[3] = {start[0], far[1], start[2]};
    const float lying[3] = {90.0f, 0.0f, 0.0f};
    // Square to the bonus view, which looks down on the board.
    const float upright[3] = {BonusViewPitch(), 0.0f, 0.0f};
    sign->RemoveEffect(nullptr);
    sign->SetTexture(kSkillPicture);
    sign->SetPosition(start[0], start[1], start[2]);
    sign->SetRotation(lying[0], lying[1], lying[2]);
    sign->SetScale(kSegmentScale, kSegmentScale, kSegmentScale);
    sign->SetVisible(true);
    // The turn and the two moves are added in this order.
    sign->AddEffect(
        CEffect::Create(EEffectKind::Rotate, lying, upright, kSegmentTurnSeconds, true));
    sign->AddEffect(
        CEffect::Create(EEffectKind::Move, start.data(), middle, kSegmentMoveSeconds, true));
    sign->AddEffect(CEffect::Create(EEffectKind::Move, middle, far, kSegmentMoveSeconds, true));
    sign->callback = RunEffectsEachFrame3D;
}

void LowerQuestionSegment() {
    if (CNode3D* board = FindNode3D("BoardSegment", CurrentGame.Position)) {
        board->SetVisible(true);
    }
    if (CNode3D* sign = FindNode3D("QuestionSegment", 0)) {
        sign->RemoveEffect(nullptr);
        // Undoes the scale of kSegmentScale set by RaiseQuestionSegment.
        sign->SetScale(1.0f, 1.0f, 1.0f);
        sign->SetVisible(false);
    }
}

void RestartLooped(const char* name) {
    if (CSound* sound = FindSound(name, 0)) {
        // Stopping first makes a sound that is already playing start again from its beginning.
        sound->Stop();
        sound->PlayLooped();
    }
}

// The panel that shows the result, or none for a won move or a win without points.
void ShowResultPanel() {
    const SCurrentGame& game = CurrentGame;
    const char* picture = nullptr;
    const char* sound = nullptr;
    uint32_t colour = 0;
    SRect box{};
    char text[64] = {};
    // A win with points gets the green panel. A loss with no move gets the red one, even when it
    // loses nothing. A win worth 0 points, or any move, shows no panel.
    if (game.BonusWon != 0 && game.BonusPoints > 0) {
        picture = kWellDonePicture;
        colour = kGreen;
        if (game.BonusPerfect != 0) {
            // Shows double the points, matching ApplyResult: 150 perfect points read "Add 300
            // points!".
            std::snprintf(text, sizeof(text), "PERFECT!\nAdd %d points!", 2 * game.BonusPoints);
            box = kPerfectBox;
            sound = "WomanScream";
        } else {
            std::snprintf(text, sizeof(text), "Add %d points!", game.BonusPoints);
            box = kWonBox;
            sound = "MetallicHit";
        }
    } else if (game.BonusWon == 0 && game.BonusMove == 0) {
        picture = kBadLuckPicture;
        colour = kRed;
        if (game.BonusPoints > 0) {
            std::snprintf(text, sizeof(text), "Lose %d points!", game.BonusPoints);
        } else {
            std::snprintf(text, sizeof(text), "No points!");
        }
        box = kLostBox;
        sound = "Stab";
    } else {
        LastResultText().clear();
        return;
    }
    PlayItemSound(sound);
    // The node is held by the unique_ptr until it is released into GameNodes2D. Its effects raise
    // it, wait kResultStaySeconds, and then end its life.
    auto panel = std::make_unique<CNode2D>();
    panel->Load(picture);
    if (CText* font = FindText("HoboTTF", 0)) {
        const int32_t size = font->size;
        const uint32_t previous = font->colour;
        font->colour = colour;
        DrawPanelText(*font, panel.get(), box, text, kResultSize);
        font->size = size;
        font->colour = previous;
    }
    panel->x = kResultX;
    panel->y = kResultStartY;
    panel->opacity = 1.0f;
    panel->SetVisible(true);
    const float from[3] = {kResultX, kResultStartY, 0.0f};
    const float to[3] = {kResultX, kResultY, 0.0f};
    panel->AddEffect(CEffect::Create(EEffectKind::Move, from, to, kResultRiseSeconds, true));
    panel->AddEffect(MakeEffect(EEffectKind::Wait, kResultStaySeconds));
    panel->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
    panel->frameCallback = RunEffectsEachFrame;
    panel->AddToLayers(kGameLayer);
    GameNodes2D.push_back(panel.release());
    // Saved only when a panel was shown; the other case cleared the text above.
    LastResultText() = text;
}

void ApplyResult() {
    SCurrentGame& game = CurrentGame;
    if (game.BonusWon != 0) {
        // A perfect win doubles the points.
        game.Score += game.BonusPerfect != 0 ? 2 * game.BonusPoints : game.BonusPoints;
    } else if (game.BonusPoints > 0) {
        // A loss floors the score at 0: a score of 120 losing 300 becomes 0.
        game.Score = std::max(0, game.Score - game.BonusPoints);
    }
    if (game.BonusMove != 0) {
        game.MoveDirection = game.BonusMove < 0 ? -1 : 1;
        game.Position =
            ((game.Position + game.BonusMove) % kSegmentCount + kSegmentCount) % kSegmentCount;
        game.BoardMoving = 1;
    }
}

PlayState NextState() {
    const int32_t next = CurrentGame.BonusNextState;
    // Landing passes through. Every other value becomes NumberStop, and any value that is neither
    // is reported first.
    if (next == StateNumber(PlayState::Landing)) {
        return PlayState::Landing;
    }
    // A game hands on to a number stop or a landing; anything else would restart the game.
    if (next != StateNumber(PlayState::NumberStop)) {
        CEng::ReportError("CStart", "bonus game handed back next state %d", next);
    }
    return PlayState::NumberStop;
}

void Offer(SPlayLoop& loop) {
    // Offer waits for the step timer and does nothing until it has elapsed.
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    SCurrentGame& game = CurrentGame;
    // BonusGamesLeft is reduced as soon as the game is drawn.
    game.BonusGamesLeft -= 1;
    const int32_t drawn = static_cast<int32_t>(CEng::Random(kBonusGameCount));
    const SBonusGameRow& row = kBonusGames[static_cast<size_t>(drawn)];
    game.BonusGame = StateNumber(row.state);
    g_Journal.CountSub("BonusOffered", row.journalName);

    CommandGroup("2DDynamic", EGroupCode::Hide2D);
    BoardAmbience().backdropScrolling = 0;
    game.HudHidden = 1;
    ShowInstructions(drawn);
    // Clears the last game's result before the new game runs, so nothing stale reaches
    // ShowResultPanel or ApplyResult.
    game.BonusWon = 0;
    game.BonusPoints = 0;
    game.BonusPerfect = 0;
    game.BonusMove = 0;
    game.BonusNextState = 0;

    // The pose saved here is where ComeBack flies back to.
    g_Frame.cameraSaved =
        ActiveCameraPose(g_Frame.savedPosition, g_Frame.savedTarget, &g_Frame.savedFieldOfView);
    if (g_Frame.cameraSaved) {
        // The table is laid out for the bonus view of the board camera the game places; the
        // flight goes there from wherever the camera stands.
        const SCameraPose bonus = BonusCameraPose(kBoardCameraPose);
        StartCamera(bonus.position.data(), bonus.target.data(), g_Frame.savedFieldOfView);
    }
    g_Frame.savedClearColour = g_VideoDevice.clearColour;
    // Marks the colour as saved so RestoreClearColour puts it back.
    g_Frame.clearColourSaved = true;
    g_VideoDevice.clearColour = kBonusNightColour;
    SlideDecorationsUp();
    TossDisplayItems();
    RaiseQuestionSegment();

    if (CNode2D* logo = FindNode2D("GVB-Ingame", 0)) {
        logo->SetVisible(false);
    }
    CommandGroup("Timer", EGroupCode::Hide2D);
    CommandGroup("Timer2", EGroupCode::Hide2D);
    CommandGroup(kBonusCardsGroup, EGroupCode::Hide3D);
    CommandGroup(kBonusDiscsGroup, EGroupCode::Hide3D);
    StopItemSound("GVBAmbience");
    RestartLooped("BonusBackgroundMusic");
    // The next BonusStep runs HandOver.
    g_Frame.step = 1;
}

void HandOver() {
    if (!CameraArrived()) {
        return;
    }
    CommandGroup("Timer2", EGroupCode::Reset2D);
    CommandGroup("Timer2", EGroupCode::FadeIn2D, static_cast<intptr_t>(kTimer2FadeMs));
    ReleaseCamera();
    HideInstructions();
    g_Frame.step = 2;
    // Hands control to the drawn game's state. When that state sets State back to Bonus, step 2
    // makes BonusStep run ShowResult.
    CurrentGame.State = static_cast<PlayState>(CurrentGame.BonusGame);
}

void ShowResult(SPlayLoop& loop) {
    // The music plays on at full volume: the sound device has no volume of its own to restore.
    LoopItemSound("GVBAmbience");
    CommandGroup("Timer2", EGroupCode::Hide2D);
    ShowResultPanel();
    // ComeBack waits for this pause before the camera flies back.
    loop.stepTimer.Start(kResultPauseSeconds);
    g_Frame.step = 3;
}

void ComeBack(SPlayLoop& loop) {
    if (!loop.stepTimer.HasElapsed()) {
        return;
    }
    // Flies back to the pose saved in Offer, and only when one was saved.
    if (g_Frame.cameraSaved) {
        StartCamera(g_Frame.savedPosition, g_Frame.savedTarget, g_Frame.savedFieldOfView);
    }
    SlideDecorationsBack();
    BringDisplayItemsBack();
    LowerQuestionSegment();
    if (CNode2D* logo = FindNode2D("GVB-Ingame", 0)) {
        logo->SetVisible(true);
    }
    CommandGroup("Timer", EGroupCode::FadeIn2D, static_cast<intptr_t>(kTimerFadeMs));
    g_Frame.step = 4;
}

void Finish() {
    if (!CameraArrived()) {
        return;
    }
    StopItemSound("BonusBackgroundMusic");
    ReleaseCamera();
    RestoreClearColour();
    // Applies the result before State changes, so the next state sees the new score and position.
    ApplyResult();
    // The group command would clear every material's picture, the pieces' backs with them.
    ClearPieces(EBonusPieces::Cards);
    ClearPieces(EBonusPieces::Discs);
    CurrentGame.State = NextState();
    CurrentGame.HudHidden = 0;
    BoardAmbience().backdropScrolling = 1;
    // Resets the step, so the next Bonus state starts again at Offer.
    g_Frame.step = 0;
}

}  // namespace

std::string& LastResultText() {
    // A function-local static keeps the text between bonus games until BonusReset or the next
    // result replaces it.
    static std::string text;
    return text;
}

int32_t BonusFrameStep() {
    return g_Frame.step;
}

void BonusReset() {
    // Stops the flight and restores the clear colour before the reset, because the reset drops the
    // camera handle and the saved colour.
    ReleaseCamera();
    RestoreClearColour();
    g_Frame = SBonusFrame{};
    LastResultText().clear();
}

void BonusStep(SPlayLoop& loop) {
    switch (g_Frame.step) {
        case 0:
            Offer(loop);
            break;
        case 1:
            HandOver();
            break;
        case 2:
            ShowResult(loop);
            break;
        case 3:
            ComeBack(loop);
            break;
        case 4:
            Finish();
            break;
        default:
            // An unknown step starts over at the offer.
            g_Frame.step = 0;
            break;
    }
}
