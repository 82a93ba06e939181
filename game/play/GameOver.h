// State GameOver: a game without a prize ends in the game-over video, which the player may cut
// short once it has run a moment.
#pragma once

// The video cannot be cut short before this much of it has played.
inline constexpr float kGameOverSkipSeconds = 1.5f;
inline constexpr const char* kGameOverVideo = "data4.dpk::GameOver.m2v";
inline constexpr const char* kGameOverSound = "data3.dpk::GVB-Game-Over-Sound.wav";
