// Asset checks through the engine's loaders, on whatever video device gbview created.
#include "tools/gbview/Check.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/Text.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/ModelChecks.h"
#include "engine/video/Node2D.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"

namespace {

// One manifest line: the asset's path and the kind of check Load applies to it.
struct Entry {
    std::string path;
    std::string kind;
};

// Maps the library's kind for a file ending to the names Load compares against. Text media is
// checked as a font. An unknown ending gives an empty kind, which Load reports as unknown kind ''.
std::string KindFromEnding(const std::string& path) {
    switch (CMediaLibrary::KindOf(path.c_str())) {
        case MEDIA_IMAGE:
            return "image";
        case MEDIA_MODEL:
            return "model";
        case MEDIA_SOUND:
            return "sound";
        case MEDIA_VIDEO:
            return "video";
        case MEDIA_TEXT:
            return "font";
        default:
            return "";
    }
}

// Appends to entries, so several manifests build one list.
bool ReadManifest(const std::string& file, std::vector<Entry>& entries) {
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Stripping the carriage return lets manifests with Windows line endings give the same
        // paths.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        // Without a tab the whole line is the path. Text after a tab is the kind, and an empty
        // kind falls back to the ending below.
        Entry entry{line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)};
        if (entry.kind.empty()) {
            entry.kind = KindFromEnding(entry.path);
        }
        entries.push_back(entry);
    }
    return true;
}

// Returns an empty string when the asset loaded, else why not; `detail` gets its size.
std::string Load(const Entry& entry, CAudio& audio, std::string& detail) {
    const char* path = entry.path.c_str();
    char size[64] = "";
    if (entry.kind == "image") {
        CNode2D node;
        if (!node.Load(path)) {
            return "the picture does not load";
        }
        if (node.imageWidth <= 0 || node.imageHeight <= 0) {
            return "the picture has no size";
        }
        snprintf(size, sizeof size, "%dx%d", node.imageWidth, node.imageHeight);
    } else if (entry.kind == "model") {
        irr::scene::ISceneManager* scene = RendererScene();
        if (scene == nullptr) {
            return "no 3D scene to load models into";
        }
        const char* name = ResolveAssetPath(path);
        // Only DirectX text models are checked before the library reads them.
        if (!IsXModelName(name)) {
            return "not a DirectX \".x\" model";
        }
        irr::scene::IAnimatedMesh* mesh = scene->getMesh(name);
        if (mesh == nullptr || mesh->getMeshBufferCount() == 0) {
            return "the model does not load";
        }
        // Every material of these models is textured: a missing texture means the model's
        // archive did not hold the file it names.
        for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
            if (mesh->getMeshBuffer(i)->getMaterial().TextureLayer[0].Texture == nullptr) {
                // The mesh is dropped from the cache on the failure path as well as on success, so
                // checked models do not stay loaded between entries.
                scene->getMeshCache()->removeMesh(mesh);
                return "material " + std::to_string(i) + " found no texture";
            }
        }
        snprintf(size, sizeof size, "%u buffers", mesh->getMeshBufferCount());
        scene->getMeshCache()->removeMesh(mesh);
    } else if (entry.kind == "sound") {
        CSound sound(audio);
        if (!CMediaLibrary::LoadSound(sound, path)) {
            return "the sound does not load";
        }
        snprintf(size, sizeof size, "%s", sound.GetType() == CSound::TYPE_MP3 ? "mp3" : "wav");
    } else if (entry.kind == "video") {
        CVideoPlayer player(audio);
        // A path containing "::" is opened in memory mode rather than as a plain file.
        const bool memory = entry.path.find("::") != std::string::npos;
        // Opening is not enough: the check also needs a first frame to decode.
        if (!player.Open(path, memory) || player.GetFramePixels() == nullptr) {
            return "the video gives no frame";
        }
        snprintf(size, sizeof size, "%dx%d", player.width, player.height);
    } else if (entry.kind == "font") {
        CText text;
        CNode2D node;
        text.SetFont(path, 32);
        if (text.DrawToNode(&node, "%s", "Gravebeat 0123") == nullptr || node.imageWidth <= 0) {
            return "the font draws nothing";
        }
        // A font file that does not load falls back to another face: that is a missing asset.
        const bool fromFile = entry.path.find(".ttf") != std::string::npos ||
                              entry.path.find(".TTF") != std::string::npos;
        if (fromFile && !text.UsesFontFile()) {
            return "the font file does not load";
        }
        snprintf(size, sizeof size, "sample %dx%d", node.imageWidth, node.imageHeight);
    } else {
        return "unknown kind '" + entry.kind + "'";
    }
    // detail is written only on success, so a failed entry leaves the caller's string unchanged.
    detail = size;
    return "";
}

}  // namespace

int CheckManifests(const std::vector<std::string>& manifests, bool verbose) {
    CAudio audio;
    // The sound and video checks below need an audio device, which the loopback device supplies.
    audio.CreateLoopback(2);

    std::vector<Entry> entries;
    int failed = 0;
    for (const std::string& manifest : manifests) {
        // An unreadable manifest counts as a failure, and the others are still read and checked.
        if (!ReadManifest(manifest, entries)) {
            fprintf(stderr, "gbview: cannot read manifest %s\n", manifest.c_str());
            ++failed;
        }
    }
    // All manifests are read before any asset loads, so the summary counts assets from every
    // readable manifest.
    for (const Entry& entry : entries) {
        std::string detail;
        const std::string problem = Load(entry, audio, detail);
        if (!problem.empty()) {
            printf("FAILED %s %s: %s\n", entry.kind.c_str(), entry.path.c_str(), problem.c_str());
            ++failed;
        } else if (verbose) {
            printf("ok     %s %s (%s)\n", entry.kind.c_str(), entry.path.c_str(), detail.c_str());
        }
    }
    printf("gbview: %zu assets checked, %d failed\n", entries.size(), failed);
    audio.Close();
    // The result counts unreadable manifests plus failed assets, so 0 means everything loaded.
    return failed;
}
