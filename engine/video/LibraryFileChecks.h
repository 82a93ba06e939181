// The one gate for files the 3D library decodes: pictures (TGA, PNG, JPEG) and DirectX text
// models. Every file the library opens passes through here (the archive-aware reader and the
// 2D picture loader call it), so each format is checked in one place before any of the
// library's loaders sees it.
#pragma once

#include <string>
#include <vector>

// True when the 3D library may read `bytes` as the file `name`; the bytes may be amended (a
// JPEG end marker, a model's final line end). Otherwise the refusal is reported through the
// engine's error report, naming the file, and false is returned.
bool CheckLibraryFile(const std::string& name, std::vector<uint8_t>& bytes);
