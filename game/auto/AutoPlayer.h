// The automatic player: plays the game as a person would, by clicking.
//
// It runs in the video device's frame hook, at the start of every frame of whichever screen's
// loop is running, and acts only by sending mouse actions through a pointer sender there: a
// press in one frame, its release in the next. The default sender puts them into g_Input at
// once; the X sender makes them real X events that reach g_Input through the window. It decides
// from the screen announced, the game record (CurrentGame) and the screens' tables of positions,
// and what is visible on screen; it never calls a screen's code. Its choices come from a generator
// of its own, seeded from the run's seed, so they never shift the game's own draws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/video/PointerSender.h"
#include "game/auto/AutoMemory.h"
#include "game/auto/AutoSpec.h"
#include "game/auto/ScreenWatch.h"
#include "game/play/CurrentGame.h"

// A place to click, in design coordinates.
struct SAutoClick {
    int32_t x = 0;
    int32_t y = 0;
};

// What a policy sees when it is asked for its next click.
struct SAutoSituation {
    EGameScreen screen = EGameScreen::None;
    const SCurrentGame* game = nullptr;
    const SAutoSpec* spec = nullptr;
    std::mt19937* random = nullptr;
    // Clicks made since the situation began (a new screen, play state or question).
    int32_t clicks = 0;
    // Engine seconds since the situation began, and the engine's time now.
    double seconds = 0.0;
    double now = 0.0;
    // The money platform's protocol (0: no cabinet, the amounts take pretend coins).
    int32_t protocol = 0;
    // What the policy chose in this situation (kNoChoice until it chooses), so that a click
    // the screen did not take is repeated rather than chosen afresh.
    int32_t* choice = nullptr;
    // What the player has seen of the bonus game or prize round it is in, and remembers.
    CAutoMemory* memory = nullptr;
};

inline constexpr int32_t kNoChoice = -1;

using AutoPolicy = std::optional<SAutoClick> (*)(SAutoSituation& situation);

// One row of the policy table: a screen, and for play the state (-1: any state).
struct SAutoPolicyRow {
    EGameScreen screen;
    int32_t state;
    AutoPolicy policy;
};

// The policy for the situation, or null (the screen is left to its time-outs).
AutoPolicy FindAutoPolicy(EGameScreen screen, PlayState state);

class CAutoPlayer {
public:
    CAutoPlayer() = default;
    ~CAutoPlayer();
    CAutoPlayer(const CAutoPlayer&) = delete;
    CAutoPlayer& operator=(const CAutoPlayer&) = delete;

    // Starts playing from the next frame; `seed` seeds the player's own generator.
    void Start(const SAutoSpec& spec, uint32_t seed);
    void Stop();
    bool IsRunning() const { return m_Hook != 0; }
    int32_t Clicks() const { return m_Clicks; }
    // Where the clicks go from now on (null keeps the current sender).
    void SetSender(std::unique_ptr<CPointerSender> sender);
    const CPointerSender& Sender() const { return *m_Sender; }
    // Clicks made while the game was in a play state.
    int32_t ClicksIn(PlayState state) const;

private:
    void OnFrame();
    void Click(const SAutoClick& at);

    std::unique_ptr<CPointerSender> m_Sender = MakeInputRecordSender();
    SAutoSpec m_Spec;
    std::mt19937 m_Random;
    CScreenWatch m_Watch;
    int32_t m_Hook = 0;
    bool m_ReleasePending = false;
    SAutoClick m_Pressed;
    // The situation the player is in, and when it may act next.
    std::string m_Situation;
    uint64_t m_SituationStart = 0;
    uint64_t m_NextAction = 0;
    int32_t m_SituationClicks = 0;
    int32_t m_Choice = kNoChoice;
    int32_t m_Clicks = 0;
    CAutoMemory m_Memory;
    std::array<int32_t, kPlayStateCount> m_StateClicks{};
};
