// The high-score screens on 2D layer 3: the name entry on an on-screen keyboard after a game,
// and the table view with its rows sliding up, opened after a name entry (the new row blinking)
// or from the front end. Each runs its own frame loop and returns to its caller.
#include "game/flow/HighScoreScreens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/assets/MediaLibrary.h"
#include "engine/assets/Text.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/services/HighScores.h"
#include "engine/services/Timer.h"
#include "engine/video/Effect.h"
#include "engine/video/Input.h"
#include "engine/video/Node2D.h"
#include "engine/video/ScreenAnnounce.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/GameNodes2D.h"
#include "game/flow/MediaItems.h"
#include "game/flow/SceneToolkit.h"
#include "game/flow/Touches.h"

namespace {

// Layer 3 is both the active video layer while a screen runs and the layer every high-score item
// is added to.
constexpr int32_t kScreenLayer = 3;

constexpr const char* kEnterGroup = "EnterHighScoreDesc";
constexpr const char* kShowGroup = "ShowHighScoreDesc";
constexpr const char* kButton = "HighScoreButton";
constexpr const char* kTextNodes = "Dynamic2D";
constexpr const char* kFont = "HoboTTF";

constexpr int32_t kLetterCount = 26;
constexpr int32_t kDeleteButton = 26;
constexpr int32_t kEnterButton = 27;
// There are 26 letter keys (indices 0-25), then Delete at 26 and Enter at 27. The last keyboard
// row (19-27) ends with those two.
constexpr int32_t kButtonCount = 28;
constexpr int32_t kNameLength = 8;
constexpr int32_t kTableRows = 10;
constexpr int32_t kRowsWithoutLifetime = 3;           // rows 1-3 stay until beaten
constexpr int32_t kNewEntryLifetime = 7 * 24 * 3600;  // the lower rows last a week

constexpr float kIdleSeconds = 30.0f;
constexpr float kAfterEntrySeconds = 7.5f;
constexpr float kEntryLeavingSeconds = 1.5f;
constexpr float kTableLeavingSeconds = 0.5f;
constexpr float kFeedbackFade = 0.75f;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kLightGrey = 0xFFC8C8C8u;

// The keyboard: three rows, each from its first button's position; within a row the next
// button stands 1.0625 of its own picture's width to the right of the previous one.
struct SKeyboardRow {
    int32_t first;
    int32_t last;
    int32_t x;
    int32_t y;
};
constexpr SKeyboardRow kKeyboardRows[] = {
    {0, 9, 63, 351},
    {10, 18, 78, 429},
    {19, 27, 56, 507},
};
constexpr float kKeySpacing = 1.0625f;

// Item positions of the two screens.
constexpr float kEntryScreenX = 399.0f;
constexpr float kEntryScreenY = 241.0f;
constexpr float kNameX = 399.0f;
constexpr float kNameY = 156.0f;
constexpr float kReturnX = 399.0f;
constexpr float kReturnY = 563.0f;

// The table's columns and slide.
constexpr float kNameColumn = 230.0f;
constexpr float kScoreColumn = 374.0f;
constexpr float kDateColumn = 531.0f;
constexpr float kSlideFrom = 624.0f;
constexpr float kSlideTo = 107.0f;
constexpr float kSlideSeconds = 2.0f;
// This is the widest name cell in pixels. A wider name is drawn fitted to this width instead of at
// its natural size.
constexpr int32_t kNameWidth = 210;
constexpr int32_t kGapAfterTopRows = 15;

// "HoboTTF" settings of each screen (the fields the screens change).
struct STextSettings {
    bool outline;
    uint32_t outlineColour;
    int32_t outlineX;
    int32_t outlineY;
    bool shadow;
    uint32_t shadowColour;
    int32_t shadowX;
    int32_t shadowY;
    bool gradient;
    uint32_t gradientColour1;
    uint32_t gradientColour2;
    int32_t gradientDirection;
    int32_t size;
};
constexpr STextSettings kEntryText = {
    true,        0xFF010101u,      1, 1, true, 0xFF010101u, 3, 3, true, 0xFFFFFF00u,
    0xFFFF0000u, CText::kVertical, 74};
constexpr STextSettings kTopRowsText = {
    true,        0xFF010101u,      1, 1, true, 0xFF010101u, 3, 3, true, 0xFFFF0000u,
    0xFFFFFFFFu, CText::kVertical, 35};

// Copies only the fields listed in STextSettings, so anything else in the shared font is left as
// it is.
STextSettings ReadSettings(const CText& text) {
    return {text.outline,  text.outlineColour,   text.outlineX,        text.outlineY,
            text.shadow,   text.shadowColour,    text.shadowX,         text.shadowY,
            text.gradient, text.gradientColour1, text.gradientColour2, text.gradientDirection,
            text.size};
}

void ApplySettings(CText& text, const STextSettings& s) {
    text.outline = s.outline;
    text.outlineColour = s.outlineColour;
    text.outlineX = s.outlineX;
    text.outlineY = s.outlineY;
    text.shadow = s.shadow;
    text.shadowColour = s.shadowColour;
    text.shadowX = s.shadowX;
    text.shadowY = s.shadowY;
    text.gradient = s.gradient;
    text.gradientColour1 = s.gradientColour1;
    text.gradientColour2 = s.gradientColour2;
    text.gradientDirection = s.gradientDirection;
    text.size = s.size;
}

// Rows 4-10 fade from dark orange towards yellow the longer they have left to live.
STextSettings LowerRowText(int32_t lifetimeSeconds) {
    // A negative lifetime counts as zero days. The division by 86400 drops any part day.
    const int32_t days = std::max(lifetimeSeconds, 0) / 86400;
    // Each whole day adds 15, capped at 255. For example, 3 days gives 155 + 45 = 200, and 7 days
    // gives 260, which is capped to 255.
    const uint32_t v = static_cast<uint32_t>(std::min(155 + 15 * days, 255));
    STextSettings s = kTopRowsText;
    // The first gradient colour sets the same value in the two bytes above the low byte, and the
    // second sets only the upper one. With v = 200 that gives 0xFFC8C800 and 0xFFC80000.
    s.gradientColour1 = 0xFF000000u | (v << 16) | (v << 8);
    s.gradientColour2 = 0xFF000000u | (v << 16);
    return s;
}

// The text settings in force when a screen started; put back when it ends.
class CTextSettingsKeeper {
public:
    // The settings are saved when the screen object is constructed, before its Build applies
    // anything. A null text makes every call here a no-op.
    explicit CTextSettingsKeeper(CText* text) : m_Text(text) {
        if (m_Text != nullptr) {
            m_Saved = ReadSettings(*m_Text);
        }
    }
    void Apply(const STextSettings& s) const {
        if (m_Text != nullptr) {
            ApplySettings(*m_Text, s);
        }
    }
    // Restore can run more than once. Each run writes back the same saved values.
    void Restore() const { Apply(m_Saved); }

private:
    CText* m_Text;
    STextSettings m_Saved{};
};

// A missing sound is skipped without error, as in the two helpers below.
void PlaySound(const char* name, int32_t index) {
    if (CSound* sound = FindSound(name, index)) {
        sound->Play();
    }
}

// Stopping first makes the sound start again from its beginning even when it is already playing.
void RestartSound(const char* name) {
    if (CSound* sound = FindSound(name, 0)) {
        sound->Stop();
        sound->Play();
    }
}

bool IsSoundPlaying(const char* name, int32_t index) {
    const CSound* sound = FindSound(name, index);
    return sound != nullptr && sound->IsPlaying();
}

// Picks +1 or -1 with Random(2). It gives the keys' spin and growth a random direction.
float RandomSign() {
    return CEng::Random(2) == 0 ? 1.0f : -1.0f;
}

// The keys' toss blocks outlive the name entry: a tossed key keeps flying (hidden) until the
// next name entry resets it. Each key keeps running its own effects (the group fade) while it
// flies.
std::array<STossBlock, kButtonCount> g_KeyTosses{};

// Node item slots hold pointers, so small integers such as a key's home position are stored as
// pointer-sized values. SlotNumber reads them back the same way.
void* SlotValue(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}
int32_t SlotNumber(const CNode2D* node, int32_t slot) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(node->GetItem(slot)));
}

// Only the 26 letter keys are recoloured. Delete and Enter keep their own colours.
void ColourLetters(uint32_t colour) {
    for (int32_t i = 0; i < kLetterCount; ++i) {
        if (CNode2D* button = FindNode2D(kButton, i)) {
            button->colour = colour;
        }
    }
}

void ColourButton(int32_t index, uint32_t colour) {
    if (CNode2D* button = FindNode2D(kButton, index)) {
        button->colour = colour;
    }
}

// The name entry's screen; lives for one call of EnterHighScore.
class CNameEntry {
public:
    // The keeper is built from m_Text after it is set, which relies on m_Text being declared
    // before m_Keeper.
    CNameEntry() : m_Text(FindText(kFont, 0)), m_Keeper(m_Text) {}

    // One frame of the screen; true once it is done.
    bool Step() {
        switch (m_State) {
            // The first frame only builds the screen. Typing starts on the next frame.
            case EState::Building:
                AnnounceScreen("highscore-entry");
                Build();
                m_State = EState::Typing;
                return false;
            case EState::Typing:
                Type();
                return false;
            // While leaving, the key tosses and fades keep running. The screen reports done only
            // when the 1.5 s timer has elapsed, and only then are the text settings restored.
            case EState::Leaving:
                if (m_Leaving.HasElapsed()) {
                    m_Keeper.Restore();
                    return true;
                }
                return false;
        }
        return true;
    }

    // The idle timer runs from the start of the screen. Key presses never restart it, so after 30
    // s Enter is pressed for the player.
    void StartIdleTimer() { m_Idle.Start(kIdleSeconds); }
    // The letters typed, without the full stops that stand for the rest.
    std::string Name() const { return std::string(m_Buffer.data(), static_cast<size_t>(m_Typed)); }
    // Ends the screen early (a quit): the text settings go back as on a normal end.
    void Abandon() {
        // While still building, nothing has been applied to the font yet, so there is nothing to
        // put back.
        if (m_State != EState::Building) {
            m_Keeper.Restore();
        }
    }

private:
    enum class EState { Building, Typing, Leaving };

    void Build() {
        m_Keeper.Apply(kEntryText);
        // The name starts as eight full stops plus a terminator. Typing replaces the dots from the
        // left, and deleting puts a dot back.
        m_Buffer.fill('.');
        m_Buffer[kNameLength] = '\0';
        // The name display is owned by this screen, not by GameNodes2D.
        m_Display = std::make_unique<CNode2D>();
        DrawName();
        m_Display->x = kNameX;
        m_Display->y = kNameY;
        m_Display->AddToLayers(kScreenLayer);
        for (int32_t i = 0; i < kButtonCount; ++i) {
            CNode2D* button = FindNode2D(kButton, i);
            if (button == nullptr) {
                continue;
            }
            // Each key goes back to the home position stored in slots 0 and 1 by
            // BuildHighScoreItems. This undoes the previous entry's toss, and its effects, colour,
            // callback, angle and scale are reset too.
            button->x = static_cast<float>(SlotNumber(button, 0));
            button->y = static_cast<float>(SlotNumber(button, 1));
            button->SetItem(2, nullptr);
            button->RemoveEffect(nullptr);
            button->colour = kWhite;
            button->frameCallback = nullptr;
            button->angle = 0.0f;
            button->scaleX = 1.0f;
            button->scaleY = 1.0f;
        }
        // Delete starts grey because nothing has been typed yet.
        ColourButton(kDeleteButton, kGrey);
        CommandGroup(kEnterGroup, EGroupCode::Show2D);
        RestartSound("NightAmbience");
    }

    void DrawName() {
        if (m_Text != nullptr && m_Display != nullptr) {
            m_Text->DrawToNode(m_Display.get(), "%s", m_Buffer.data());
        }
    }

    void Type() {
        if (g_Input.left.pressed != 0) {
            TouchFeedback(g_Input.left.pressX, g_Input.left.pressY, kFeedbackFade);
        }
        // The simulated Enter press is expected to show up through IsPressed in the same loop
        // below, which ends the entry with whatever has been typed.
        if (m_Idle.HasElapsed()) {
            SimulatePress(kButton, kEnterButton);
        }
        for (int32_t i = 0; i < kButtonCount; ++i) {
            if (IsPressed(kButton, i, EItemMode::Flat)) {
                Press(i);
                // At most one key is handled per frame, the lowest-indexed one pressed.
                break;
            }
        }
    }

    void Press(int32_t index) {
        // One of six keystroke sounds is picked at random for every key, including Delete and
        // Enter.
        PlaySound("KeyStroke", static_cast<int32_t>(CEng::Random(6)));
        CNode2D* button = FindNode2D(kButton, index);
        if (button != nullptr) {
            // Each pressed key gets a short scale bounce from 1.0 to 0.9. Enter removes this
            // effect again in its own handler.
            button->AddEffect(
                MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.9f, 0.125f, false, true, false));
            button->frameCallback = RunEffectsEachFrame;
        }
        if (index == kDeleteButton) {
            Delete();
        } else if (index == kEnterButton) {
            Enter(button);
        } else {
            Letter(index, button);
        }
        // The name is redrawn after every press, so the display always matches m_Buffer.
        DrawName();
    }

    void Delete() {
        // Deleting with nothing typed only greys the Delete key.
        if (m_Typed == 0) {
            ColourButton(kDeleteButton, kGrey);
            return;
        }
        // Any deletion leaves room again, so all letters turn white.
        m_Buffer[static_cast<size_t>(--m_Typed)] = '.';
        ColourLetters(kWhite);
        // The table holds one buzzer.
        PlaySound("Buzzer", 0);
    }

    void Letter(int32_t index, CNode2D* button) {
        // Once eight letters are typed, further letter presses add nothing. They still make the
        // sound, turn Delete white and spawn a ghost.
        if (m_Typed < kNameLength) {
            m_Buffer[static_cast<size_t>(m_Typed++)] = static_cast<char>('A' + index);
            if (m_Typed == kNameLength) {
                ColourLetters(kGrey);
            }
        }
        ColourButton(kDeleteButton, kWhite);
        if (button == nullptr) {
            return;
        }
        // A ghost of the key grows and fades over it.
        auto ghost = std::make_unique<CNode2D>();
        // The ghost copies the key's picture and placement, but loses its effects and items so it
        // does not carry the key's bounce or its home-position slots.
        ghost->CopySettings(button);
        ghost->RemoveEffect(nullptr);
        ghost->items.clear();
        ghost->scaleX = 1.0f;
        ghost->scaleY = 1.0f;
        ghost->opacity = 0.75f;
        // Over 0.75 s the ghost grows to 2.5 times its size and fades from 0.75 to 0.01. The
        // end-of-life effect then removes it from GameNodes2D.
        ghost->AddEffect(
            MakeRangeEffect(EEffectKind::Scale, 1.0f, 2.5f, 0.75f, false, false, false));
        ghost->AddEffect(
            MakeRangeEffect(EEffectKind::Alpha, 0.75f, 0.01f, 0.75f, true, false, false));
        ghost->AddEffect(MakeInstantEffect(EEffectKind::EndOfLife));
        ghost->frameCallback = RunEffectsEachFrame;
        ghost->SetVisible(true);
        ghost->AddToLayers(kScreenLayer);
        // Ownership passes to GameNodes2D when the unique_ptr is released.
        GameNodes2D.push_back(ghost.release());
    }

    // Enter starts a crossfade. The entry group fades out, while the table background and
    // foreground fade in with their scale reset to 1. The name display grows threefold as it
    // fades.
    void Enter(CNode2D* button) {
        if (button != nullptr) {
            button->RemoveEffect(nullptr);
            button->scaleX = 0.65f;
            button->scaleY = 0.65f;
            button->colour = kLightGrey;
        }
        PlaySound("WeirdBreath", 0);
        if (m_Display != nullptr) {
            m_Display->AddEffect(
                MakeRangeEffect(EEffectKind::Alpha, 1.0f, 0.001f, 0.75f, false, false, false));
            m_Display->AddEffect(
                MakeRangeEffect(EEffectKind::Scale, 1.0f, 3.0f, 0.75f, false, false, false));
            m_Display->frameCallback = RunEffectsEachFrame;
        }
        // The same 1000 value is passed to the fade-out here and to the fade-ins below.
        CommandGroup(kEnterGroup, EGroupCode::FadeOut2D, 1000);
        for (const char* name : {"HighScoreScreen", "HighScoresForeground"}) {
            if (CNode2D* node = FindNode2D(name, 0)) {
                node->RemoveEffect(nullptr);
                node->scaleX = 1.0f;
                node->scaleY = 1.0f;
                GroupCommand(node, SlotValue(1000), static_cast<intptr_t>(EGroupCode::FadeIn2D));
            }
        }
        for (int32_t i = 0; i < kButtonCount; ++i) {
            CNode2D* key = FindNode2D(kButton, i);
            if (key == nullptr) {
                continue;
            }
            // Every key, Enter included, gets fresh random toss values. Horizontal speed is 10
            // minus Random(20), and it is also used as the horizontal limit. Vertical speed is 22
            // plus Random(17), with the vertical limit fixed at -34.
            STossBlock& t = g_KeyTosses[static_cast<size_t>(i)];
            t.speedX = 10.0f - static_cast<float>(CEng::Random(20));
            t.speedY = 22.0f + static_cast<float>(CEng::Random(17));
            t.decelX = 0.5f + CEng::RandomFloat(0.5f, 0);
            t.decelY = 3.9f + CEng::RandomFloat(0.5f, 0);
            t.limitX = t.speedX;
            t.limitY = -34.0f;
            t.spin = RandomSign() * (8.0f + static_cast<float>(CEng::Random(37)));
            t.growth = RandomSign() * CEng::RandomFloat(0.1f, 0);
            StartToss(key, t, 2, true);
        }
        // The 1.5 s timer paces the Leaving state. EnterHighScore only adds the score after Step
        // reports done.
        m_Leaving.Start(kEntryLeavingSeconds);
        m_State = EState::Leaving;
    }

    CText* m_Text;
    CTextSettingsKeeper m_Keeper;
    EState m_State = EState::Building;
    std::array<char, kNameLength + 1> m_Buffer{};
    // Counts the typed letters, from 0 to 8. It is also the index where the next letter goes.
    int32_t m_Typed = 0;
    std::unique_ptr<CNode2D> m_Display;
    CTimer m_Idle;
    CTimer m_Leaving;
};

// The night sound picked last, kept between table views so the same one never plays twice in
// a row.
int32_t g_LastNightSound = -1;

// Runs every frame of the table view. There is a 1-in-100 chance per frame that a night sound is
// attempted.
void NightSounds() {
    if (CEng::Random(100) != 0) {
        return;
    }
    // Redraws until the pick differs from the last one. The pick is recorded even if its sound is
    // already playing and so is skipped.
    int32_t pick = static_cast<int32_t>(CEng::Random(3));
    while (pick == g_LastNightSound) {
        pick = static_cast<int32_t>(CEng::Random(3));
    }
    g_LastNightSound = pick;
    switch (pick) {
        case 0:
            if (!IsSoundPlaying("WomanScream", 0)) {
                PlaySound("WomanScream", 0);
            }
            break;
        case 1:
            if (!IsSoundPlaying("ChruchBell", 0)) {
                PlaySound("ChruchBell", 0);
            }
            break;
        default:
            // A wolf howl starts only when none of the three howls is playing, and then one of
            // them is chosen at random.
            if (!IsSoundPlaying("WolfHowls", 0) && !IsSoundPlaying("WolfHowls", 1) &&
                !IsSoundPlaying("WolfHowls", 2)) {
                PlaySound("WolfHowls", static_cast<int32_t>(CEng::Random(3)));
            }
            break;
    }
}

// The table view's screen; lives for one call of ShowHighScores.
class CTableView {
public:
    explicit CTableView(int32_t highlight)
        : m_Highlight(highlight), m_Text(FindText(kFont, 0)), m_Keeper(m_Text) {
        // After a name entry (highlight not -1) the view closes by itself after 7.5 s. Opened from
        // the front end, it waits 30 s.
        m_Idle.Start(highlight != -1 ? kAfterEntrySeconds : kIdleSeconds);
    }

    bool Step() {
        switch (m_State) {
            case EState::Building:
                AnnounceScreen("highscores");
                Build();
                m_State = EState::Shown;
                return false;
            case EState::Shown:
                Shown();
                return false;
            case EState::Leaving:
                if (m_Leaving.HasElapsed()) {
                    // The night ambience started by the entry screen or ShowHighScores is stopped
                    // only here, at a normal end.
                    if (IsSoundPlaying("NightAmbience", 0)) {
                        FindSound("NightAmbience", 0)->Stop();
                    }
                    m_Keeper.Restore();
                    return true;
                }
                return false;
        }
        return true;
    }

    // A quit ends the view without stopping the ambience. Only the text settings are restored.
    void Abandon() const { m_Keeper.Restore(); }

private:
    enum class EState { Building, Shown, Leaving };

    void Build() {
        ResetButtons(kTextNodes, -1, false, EItemMode::Flat);
        // The rows are drawn between the background and the foreground.
        CNode2D* foreground = FindNode2D("HighScoresForeground", 0);
        // There are three text nodes per row (name, score, date), with indices 3j, 3j+1 and 3j+2.
        for (int32_t i = 0; i < 3 * kTableRows; ++i) {
            if (CNode2D* node = FindNode2D(kTextNodes, i)) {
                node->AddToLayers(kScreenLayer);
            }
        }
        // Removing and re-adding the foreground puts it after the text nodes on layer 3.
        if (foreground != nullptr) {
            foreground->RemoveFromLayers(kScreenLayer);
            foreground->AddToLayers(kScreenLayer);
        }
        // h is the running vertical offset of the current row. It only grows for rows that have an
        // entry and a date node.
        int32_t h = 0;
        for (int32_t j = 0; j < kTableRows; ++j) {
            const SHighScoreEntry* entry = g_HighScores.GetEntry(j);
            if (entry == nullptr) {
                continue;
            }
            // Rows 1-3 use the fixed red-to-white style. The lower rows are coloured by how long
            // their entry still has to live.
            m_Keeper.Apply(j < kRowsWithoutLifetime
                               ? kTopRowsText
                               : LowerRowText(CHighScores::GetLifetime(entry)));
            CNode2D* name = FindNode2D(kTextNodes, 3 * j);
            CNode2D* score = FindNode2D(kTextNodes, 3 * j + 1);
            CNode2D* date = FindNode2D(kTextNodes, 3 * j + 2);
            if (m_Text != nullptr) {
                const char* text = CHighScores::GetName(entry);
                if (name != nullptr) {
                    if (m_Text->Measure("%s", text).width > kNameWidth) {
                        m_Text->DrawToNodeFitted(name, kNameWidth, -1, "%s", text);
                    } else {
                        m_Text->DrawToNode(name, "%s", text);
                    }
                }
                if (score != nullptr) {
                    m_Text->DrawToNode(score, "%d", CHighScores::GetScore(entry));
                }
                if (date != nullptr) {
                    const SDateTime* when = CHighScores::GetDateTime(entry);
                    // The date is shown as day/month/year, using the year's last two digits.
                    m_Text->DrawToNode(date, "%02d/%02d/%02d", when->day, when->month,
                                       when->year % 100);
                }
            }
            const float columns[] = {kNameColumn, kScoreColumn, kDateColumn};
            CNode2D* nodes[] = {name, score, date};
            for (int32_t c = 0; c < 3; ++c) {
                CNode2D* node = nodes[c];
                if (node == nullptr) {
                    continue;
                }
                node->RemoveEffect(nullptr);
                // Each cell slides straight up over 2 s from h + 624 to h + 107, keeping its
                // column's x.
                const float from[3] = {columns[c], static_cast<float>(h) + kSlideFrom, 0.0f};
                const float to[3] = {columns[c], static_cast<float>(h) + kSlideTo, 0.0f};
                node->AddEffect(CEffect::Create(static_cast<int32_t>(EEffectKind::Move), from, to,
                                                kSlideSeconds, 1));
                node->frameCallback = RunEffectsEachFrame;
                node->SetVisible(true);
                RunNodeEffects(node, -1, 0);
            }
            if (date != nullptr) {
                // Each row advances h by three quarters of the date picture's height. For example,
                // a height of 40 gives 1.5 * 20 = 30.
                h += static_cast<int32_t>(1.5f * (static_cast<float>(date->imageHeight) / 2.0f));
            }
            // After the third row (j == 2), an extra 15-pixel gap separates the top rows from the
            // rest.
            if (j == 2) {
                h += kGapAfterTopRows;
            }
        }
        // The per-row settings were only needed while drawing, so the saved settings go back
        // before the group is shown.
        m_Keeper.Restore();
        CommandGroup(kShowGroup, EGroupCode::Show2D);
        if (foreground != nullptr) {
            foreground->RemoveEffect(nullptr);
            foreground->AddEffect(
                MakeRangeEffect(EEffectKind::Scale, 1.0f, 1.4f, 4.0f, false, false, false));
            foreground->frameCallback = RunEffectsEachFrame;
        }
        // The return button is shown, pulsing, only when the view was opened from the front end.
        // After a name entry it stays hidden, and only the idle timer ends the view.
        if (CNode2D* back = FindNode2D("HighScoreReturn", 0)) {
            if (m_Highlight == -1) {
                back->SetVisible(true);
                back->AddEffect(
                    MakeRangeEffect(EEffectKind::Scale, 1.0f, 0.8f, 0.25f, false, true, true));
                back->frameCallback = RunEffectsEachFrame;
            } else {
                back->SetVisible(false);
            }
        }
    }

    void Shown() {
        // Highlight values outside 0-9, such as -1, never blink.
        if (m_Highlight >= 0 && m_Highlight < kTableRows) {
            CNode2D* name = FindNode2D(kTextNodes, 3 * m_Highlight);
            // Waits until the name cell's frame callback has been cleared after its slide and it
            // is not yet blinking. It then sets all three cells of the row blinking once.
            if (name != nullptr && name->frameCallback == nullptr && name->blinkPeriod == 0.0f) {
                for (int32_t c = 0; c < 3; ++c) {
                    if (CNode2D* node = FindNode2D(kTextNodes, 3 * m_Highlight + c)) {
                        node->blinkPeriod = 0.25f;
                    }
                }
            }
        }
        CNode2D* foreground = FindNode2D("HighScoresForeground", 0);
        // Whenever the foreground has no effect left, a new 20 s growth of 0.5 is added from its
        // current scale. After the first 1.0 to 1.4 growth it keeps growing slowly.
        if (foreground != nullptr && foreground->Effects().empty()) {
            const float scale = foreground->scaleX;
            foreground->AddEffect(MakeRangeEffect(EEffectKind::Scale, scale, scale + 0.5f, 20.0f,
                                                  false, false, false));
            foreground->frameCallback = RunEffectsEachFrame;
        }
        NightSounds();
        if (g_Input.left.pressed != 0) {
            TouchFeedback(g_Input.left.pressX, g_Input.left.pressY, kFeedbackFade);
        }
        bool leave = false;
        // The idle timer takes precedence. A return press in the same frame only shrinks the
        // button when the timer has not elapsed yet.
        if (m_Idle.HasElapsed()) {
            leave = true;
        } else if (IsPressed("HighScoreReturn", 0, EItemMode::Flat)) {
            if (CNode2D* back = FindNode2D("HighScoreReturn", 0)) {
                back->RemoveEffect(nullptr);
                back->scaleX = 0.9f;
                back->scaleY = 0.9f;
            }
            leave = true;
        }
        if (leave) {
            m_Leaving.Start(kTableLeavingSeconds);
            m_State = EState::Leaving;
        }
    }

    int32_t m_Highlight;
    CText* m_Text;
    CTextSettingsKeeper m_Keeper;
    EState m_State = EState::Building;
    CTimer m_Idle;
    CTimer m_Leaving;
};

// The frame cycle both screens share: input is cleared after the screen's step and again after
// the frame is drawn.
template <typename Screen>
bool RunFrame(Screen& screen) {
    g_VideoDevice.BeginFrame();
    const bool done = screen.Step();
    g_Input.ClearEvents();
    g_VideoDevice.EndFrame();
    g_Input.ClearEvents();
    return done;
}

}  // namespace

int EnterHighScore(int score) {
    const int32_t position = g_HighScores.GetRankForScore(score);
    // A score of zero or less, or a rank outside the ten rows, gets no name entry and returns -1
    // without touching the table.
    if (position < 0 || position >= kTableRows || score < 1) {
        return -1;
    }
    // The caller's active layer is saved here and put back after the loop, whether it ended
    // normally or through a quit.
    const int32_t layer = g_VideoDevice.ActiveLayer();
    g_VideoDevice.SetActiveLayer(kScreenLayer);
    AnnounceScreen("nameentry");
    CNameEntry entry;
    entry.StartIdleTimer();
    // Flushing stops input from before the screen from counting as the first key press.
    g_Input.Flush();
    // The first frame always runs; a quit request then ends the screen at the next check.
    bool done = false;
    do {
        done = RunFrame(entry);
    } while (!done && CEng::IsQuitRequested() == 0);
    // On a quit the loop stops before the screen is done. Even so, the name typed so far (possibly
    // empty) is added and saved below.
    if (!done) {
        entry.Abandon();
    }
    g_VideoDevice.SetActiveLayer(layer);
    const std::string name = entry.Name();
    // The returned index is taken right after adding, before the lifetime pass. It is the row
    // ShowHighScores can highlight.
    SHighScoreEntry* added = g_HighScores.Add(name.c_str(), score, 0);
    g_HighScores.Save();
    const int32_t result = g_HighScores.IndexOf(added);
    // Only rows 4-10 get lifetimes. Any of them still at zero, including a newly added entry, is
    // given a week.
    for (int32_t j = kRowsWithoutLifetime; j < kTableRows; ++j) {
        SHighScoreEntry* row = g_HighScores.GetEntry(j);
        if (row != nullptr && CHighScores::GetLifetime(row) == 0) {
            CHighScores::SetLifetime(row, kNewEntryLifetime);
        }
    }
    return result;
}

void ShowHighScores(int position) {
    const int32_t layer = g_VideoDevice.ActiveLayer();
    g_VideoDevice.SetActiveLayer(kScreenLayer);
    AnnounceScreen("highscores");
    CTableView view(position);
    // When coming from a name entry, the ambience restarted there is normally still playing and
    // goes on without a restart.
    if (!IsSoundPlaying("NightAmbience", 0)) {
        PlaySound("NightAmbience", 0);
    }
    g_Input.Flush();
    bool done = false;
    do {
        done = RunFrame(view);
    } while (!done && CEng::IsQuitRequested() == 0);
    if (!done) {
        view.Abandon();
    }
    g_VideoDevice.SetActiveLayer(layer);
    // The text nodes are reset and taken off layer 3 so that a later Build can add them again in
    // order before the foreground.
    ResetButtons(kTextNodes, -1, false, EItemMode::Flat);
    for (int32_t i = 0; i < 3 * kTableRows; ++i) {
        if (CNode2D* node = FindNode2D(kTextNodes, i)) {
            node->RemoveFromLayers(kScreenLayer);
        }
    }
    // Both groups are hidden, so neither the table nor any leftover name-entry item stays on layer
    // 3 afterwards.
    CommandGroup(kShowGroup, EGroupCode::Reset2D);
    CommandGroup(kShowGroup, EGroupCode::Hide2D);
    CommandGroup(kEnterGroup, EGroupCode::Hide2D);
}

// The name-entry items with the keyboard laid out from the keys' picture widths, and the
// table-view items; every one on layer 3, in its group.
void BuildHighScoreItems() {
    CEng::CreateGroup(kEnterGroup, nullptr, 0);
    CEng::CreateGroup(kShowGroup, nullptr, 0);
    if (CNode2D* screen = FindNode2D("EnterHighScoreScreen", 0)) {
        screen->x = kEntryScreenX;
        screen->y = kEntryScreenY;
        screen->AddToLayers(kScreenLayer);
        CEng::AddToGroup(kEnterGroup, screen);
    }
    // Each row starts at its own x, and every later key advances by 1.0625 times that key's own
    // picture width, truncated to whole pixels. For example, from x = 63 a key 64 wide lands at 63
    // + 68 = 131.
    for (const SKeyboardRow& row : kKeyboardRows) {
        int32_t x = row.x;
        for (int32_t i = row.first; i <= row.last; ++i) {
            CNode2D* button = FindNode2D(kButton, i);
            if (button == nullptr) {
                continue;
            }
            if (i != row.first) {
                x = static_cast<int32_t>(static_cast<float>(x) +
                                         kKeySpacing * static_cast<float>(button->imageWidth));
            }
            button->x = static_cast<float>(x);
            button->y = static_cast<float>(row.y);
            // The home position is stored in slots 0 and 1, where CNameEntry::Build reads it back
            // to undo each toss.
            button->SetItem(0, SlotValue(x));
            button->SetItem(1, SlotValue(row.y));
            button->AddToLayers(kScreenLayer);
            CEng::AddToGroup(kEnterGroup, button);
        }
    }
    for (const char* name : {"HighScoreScreen", "HighScoresForeground", "HighScoreReturn"}) {
        if (CNode2D* node = FindNode2D(name, 0)) {
            node->AddToLayers(kScreenLayer);
            CEng::AddToGroup(kShowGroup, node);
        }
    }
    // Only the return button gets a fixed position here. The table background and foreground keep
    // theirs.
    if (CNode2D* back = FindNode2D("HighScoreReturn", 0)) {
        back->x = kReturnX;
        back->y = kReturnY;
    }
}
