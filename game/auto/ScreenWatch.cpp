#include "game/auto/ScreenWatch.h"

#include "engine/video/ScreenAnnounce.h"

EGameScreen ScreenFromAnnouncement(const std::string& name, EGameScreen before) {
    if (name == "loading") {
        return EGameScreen::Loading;
    }
    if (name == "frontend") {
        return EGameScreen::FrontEnd;
    }
    // The game, and each play state it enters ("play-numberstop", ...): the first state can be
    // announced in the game's first frame, over "play" itself.
    if (name == "play" || name.rfind("play-", 0) == 0) {
        return EGameScreen::Play;
    }
    if (name == "nameentry") {
        return EGameScreen::NameEntry;
    }
    if (name == "highscores") {
        return EGameScreen::HighScores;
    }
    // Steps of a game announce their own names; they stay part of the game.
    return before;
}

bool CScreenWatch::Update() {
    const int32_t count = ScreenAnnouncementCount();
    if (count == m_Seen) {
        return false;
    }
    m_Seen = count;
    const EGameScreen before = m_Screen;
    const EGameScreen now = ScreenFromAnnouncement(CurrentScreen(), before);
    const bool entered = now != before || now == EGameScreen::FrontEnd || now == EGameScreen::Play;
    if (!entered) {
        return false;
    }
    if (now == EGameScreen::Play && before != EGameScreen::Play) {
        ++m_GamesBegun;
    }
    if (now == EGameScreen::FrontEnd && m_GamesEnded < m_GamesBegun) {
        ++m_GamesEnded;
    }
    m_Screen = now;
    m_Showing = count;
    return true;
}
