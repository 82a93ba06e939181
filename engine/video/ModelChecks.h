// Checks of DirectX text models (".x") before the 3D library loads them.
//
// The library's .x loader allocates whatever counts a file declares, indexes vertices and
// materials with the file's numbers unchecked, recurses once per nested frame and reads a byte
// or two past its buffer at the end of a file. The check reads the file with the loader's own
// reading rules, so that it sees the numbers the loader will see, and refuses:
// - files under 16 bytes, binary or compressed files, and objects the game never uses whose
//   loading trusts the file (skin weights, vertex declarations, animations);
// - counts larger than the rest of the file can hold;
// - face indices at or above the vertex count, material indices at or above the material
//   count, normal indices at or above the normal count;
// - texture-coordinate counts that differ from the vertex count;
// - frames nested deeper than kMaxModelFrameDepth;
// - names and quoted strings longer than 1024 bytes (the loader's time grows with the square
//   of their length);
// - anything the loader would stop at half-way (it keeps the half-read mesh).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMaxModelFrameDepth = 32;

// True when `name` ends in ".x" (any case).
bool IsXModelName(const std::string& name);

// An empty string when the loader may read the model, else why not. The bytes get a line end
// appended, so that every number and comment the loader reads ends inside its buffer.
std::string CheckXModel(std::vector<uint8_t>& bytes);
