// Showing a video player's frames in a 2D node (full-screen video, the in-scene television).
#pragma once

class CNode2D;
class CVideoPlayer;

// When the player holds a new frame, copies it into the node's picture (made, or remade, at
// the video's size) and releases the frame. True when a frame was copied.
bool ShowVideoFrame(CNode2D* node, CVideoPlayer& player);
