// What the game is showing, from the screens' announcements: the front end, a game in play,
// name entry or the high-score table. Play's own steps may announce names of their own (a
// question, a bonus game); those count as part of the game.
#pragma once

#include <cstdint>
#include <string>

enum class EGameScreen { None, Loading, FrontEnd, Play, NameEntry, HighScores };

class CScreenWatch {
public:
    // Reads the announcements made since the last call; true when the screen changed.
    bool Update();
    EGameScreen Screen() const { return m_Screen; }
    // Games that have begun (announced "play") and games whose front end has come back since.
    int32_t GamesBegun() const { return m_GamesBegun; }
    int32_t GamesEnded() const { return m_GamesEnded; }
    // The announcement count at the last screen change: a new showing of the same screen
    // counts as a change too.
    int32_t Showing() const { return m_Showing; }

private:
    EGameScreen m_Screen = EGameScreen::None;
    int32_t m_Seen = 0;
    int32_t m_Showing = 0;
    int32_t m_GamesBegun = 0;
    int32_t m_GamesEnded = 0;
};

// The screen an announced name stands for, given the screen before it.
EGameScreen ScreenFromAnnouncement(const std::string& name, EGameScreen before);
