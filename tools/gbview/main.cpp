// gbview: asset viewer for artists and testers.
//
// Opens an 800x600 window (or none, headless), shows every asset given centred on the screen at
// its natural size, stacked top to bottom, and optionally saves a screenshot after N frames.
// Pictures (disk, archive or zip members, texture pack entries), TrueType fonts and bitmap fonts
// (as sample text) are understood.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/Text.h"
#include "engine/assets/VideoFrame.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "engine/core/OutputFile.h"
#include "engine/video/IrrlichtInclude.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/Node3DInternal.h"
#include "engine/video/VideoDevice.h"
#include "engine/video/VideoDeviceInternal.h"
#include "tools/gbview/Check.h"

namespace {

// The window size; the layout below centres each node on half of these, so every node gets x 400
// and the column is centred on y 300.
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
// Space left below every stacked asset; the total counts one gap too many, which the starting y
// adds back so the column stays centred.
constexpr int32_t kGap = 8;
// Size passed to SetFont for TrueType assets only; bitmap fonts are drawn through SetBitmapFont
// without it.
constexpr int32_t kFontSize = 32;
constexpr const char* kDefaultText =
    "The quick brown fox \xA3"
    "1.50";

// Called only for --help, with stdout, after which main returns 0 without creating any device.
void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: gbview [--driver opengl|software|headless] [--screenshot FILE]\n"
                 "              [--frames N] [--text TEXT] [--chars CHARS] ASSET...\n"
                 "\n"
                 "Shows each asset centred in an 800x600 window at its natural size.\n"
                 "  ASSET            a picture (file, archive.dpk::member, file.zip::member,\n"
                 "                   pack.tid>>entry) or a TrueType font (file.ttf or\n"
                 "                   file.ttf::Family), shown as sample text, or a sound (.wav,\n"
                 "                   .mp3), played looped while the window shows, a model (.x),\n"
                 "                   turning slowly in front of the camera, or a video (.m2v,\n"
                 "                   .mpg, .avi), played looped\n"
                 "  --driver D       opengl, software (Burning's Video) or headless (no display);\n"
                 "                   default: opengl then software with a display, else headless\n"
                 "  --screenshot F   save frame N (F ends .png, .jpg, .jpeg, .bmp, .tga, .pcx or\n"
                 "                   .ppm, which picks the format; its folder must exist), exit\n"
                 "  --frames N       frames to show before exiting, 1 or more (default: until\n"
                 "                   the window closes; 1 with --screenshot)\n"
                 "  --text TEXT      sample text for fonts (Latin-1)\n"
                 "  --chars CHARS    treat picture assets as bitmap fonts holding CHARS\n"
                 "  --check FILE     load every asset of a manifest (lines: PATH, or PATH TAB\n"
                 "                   KIND) through the game's loaders, with the game's archives\n"
                 "                   and password, and report each that fails (repeatable)\n"
                 "  --verbose        with --check, also list the assets that loaded\n"
                 "  --help           this text\n"
                 "\n"
                 "The manifests for --check are text files of asset paths; make assets writes the\n"
                 "game's own into build/assets-stage/manifest/ (one per kind of asset).\n"
                 "When an asset cannot be shown, no screenshot is written (a file already there\n"
                 "is left as it was).\n"
                 "Exit status: 0 success; 1 an asset that cannot be shown or checked, or a\n"
                 "screenshot not written; 2 a usage error.\n");
}

// Compares the tail of `text` with `ending` ignoring case, so "shot.PNG" matches ".png"; the
// length test comes first, so a text shorter than the ending is false and strncasecmp never starts
// before the string.
bool EndsWithNoCase(const std::string& text, const char* ending) {
    const size_t length = std::strlen(ending);
    return text.size() >= length &&
           strncasecmp(text.c_str() + text.size() - length, ending, length) == 0;
}

// Why a screenshot cannot be written to `path`, or nothing.
std::string ScreenshotProblem(const std::string& path) {
    // The picture writers there are, chosen by the name's ending.
    static const char* const kEndings[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".pcx", ".ppm"};
    // Any one matching ending is enough; once `known` is true the || skips the remaining
    // comparisons.
    bool known = false;
    for (const char* ending : kEndings) {
        known = known || EndsWithNoCase(path, ending);
    }
    if (!known) {
        return "the name must end .png, .jpg, .jpeg, .bmp, .tga, .pcx or .ppm (it decides the "
               "format)";
    }
    // The folder is everything before the last slash: "out/a.png" gives "out", "/a.png" gives "/",
    // and "a.png" gives ".", the working folder.
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // The folder must already be a directory; nothing here creates it, so a missing folder stops
    // main with status 2 before any device is made.
    if (FileCheck::KindOf(folder) != FileCheck::EPathKind::Directory) {
        return "no such folder " + folder;
    }
    // Any problem FileCheck finds with writing the file itself; an empty string means main goes
    // ahead with the screenshot.
    return FileCheck::OutputProblem(path);
}

// Why an asset could not be shown, as far as can be told from outside the loaders.
std::string WhyNotShown(const std::string& asset, bool font) {
    // Called only after a loader failed, so it works from the outside in: first the pack, archive
    // or file must be reachable, and only then is the name or the data blamed.
    std::string path = asset;
    const size_t pack = path.find(">>");
    // A pack entry "pack.tid>>entry" is judged by its pack file; everything from ">>" on is
    // dropped.
    if (pack != std::string::npos) {
        path = path.substr(0, pack);
    }
    std::string archive;
    std::string member;
    // For a font, "::" separates a family name, not an archive member, so "a.ttf::Sans" is checked
    // as the plain file "a.ttf".
    if (font && path.find("::") != std::string::npos) {
        path = path.substr(0, path.find("::"));  // "file.ttf::Family"
    } else if (SplitArchivePath(path, archive, member)) {
        // The archive must exist and be readable before its members are looked at.
        if (FileCheck::KindOf(archive) == FileCheck::EPathKind::Missing) {
            return "no such archive " + archive;
        }
        if (const std::string problem = FileCheck::InputProblem(archive); !problem.empty()) {
            return archive + ": " + problem;
        }
        // Only .dpk archives have their member list read, with the password set in main; for other
        // archives a missing member is not found here and ends in the decoding message.
        if (EndsWithNoCase(archive, ".dpk")) {
            std::vector<ArchiveEntryInfo> entries;
            if (!ListArchiveMembers(archive.c_str(), GetArchivePassword(), entries)) {
                return "cannot read the archive " + archive + " (damaged, or a wrong password)";
            }
            bool found = false;
            for (const ArchiveEntryInfo& entry : entries) {
                found = found || RarMemberNameMatches(entry.name.c_str(), member.c_str());
            }
            if (!found) {
                return "no such member " + member + " in " + archive;
            }
        }
        // Archive paths have had their archive checked already, so emptying `path` skips the
        // plain-file check below.
        path.clear();
    }
    if (!path.empty()) {
        const std::string problem = FileCheck::InputProblem(path);
        // A bare name that is not a file may have been meant as a member of the default archive
        // set in main, so the message names both places.
        if (problem == "no such file") {
            return "no such file (nor a member of data2.dpk)";
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    // Pictures are told by their endings (pack entries by their pack).
    static const char* const kPictureEndings[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga",
                                                  ".pcx", ".ppm", ".pgm",  ".pbm", ".psd"};
    const EMediaKind kind = CMediaLibrary::KindOf(asset.c_str());
    // Every pack entry counts as a picture, whatever its name ends with.
    bool picture = pack != std::string::npos;
    for (const char* ending : kPictureEndings) {
        picture = picture || EndsWithNoCase(asset, ending);
    }
    const bool played = kind == MEDIA_MODEL || kind == MEDIA_SOUND || kind == MEDIA_VIDEO;
    // The kind is blamed only when the name fits no kind this tool handles; otherwise the file was
    // reached and its contents are blamed.
    if (!font && !played && !picture) {
        return "unsupported kind (not a picture, font, sound, model or video by its name)";
    }
    return "its data could not be decoded";
}

// Lowercases first so "A.TTF" counts; a name is a font when it ends ".ttf" or holds ".ttf::"
// before a family name, and anything shorter than four characters never is.
bool IsFont(const std::string& asset) {
    std::string lower(asset);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.size() >= 4 && (lower.compare(lower.size() - 4, 4, ".ttf") == 0 ||
                                 lower.find(".ttf::") != std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    std::string driver;
    std::string screenshot;
    std::string sample = kDefaultText;
    std::string chars;
    // -1 means run until the window closes or a quit is requested; a value given with --frames is
    // always 1 or more.
    int32_t frames = -1;
    std::vector<std::string> assets;
    std::vector<std::string> manifests;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the argument after the option by advancing `i`; an option given last with no
        // value ends the program at once with status 2.
        const auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gbview: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--driver") {
            driver = value("--driver");
        } else if (arg == "--screenshot") {
            screenshot = value("--screenshot");
        } else if (arg == "--frames") {
            const char* text = value("--frames");
            char* end = nullptr;
            // errno is cleared so an overflow from strtol can be seen; empty text, trailing
            // characters as in "5x", overflow and anything outside 1..INT32_MAX are refused, so
            // "0" and "-3" both exit 2.
            errno = 0;
            const long parsed = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || errno != 0 || parsed < 1 || parsed > INT32_MAX) {
                std::fprintf(stderr, "gbview: --frames takes a whole number from 1, not '%s'\n",
                             text);
                return 2;
            }
            frames = static_cast<int32_t>(parsed);
        } else if (arg == "--text") {
            sample = value("--text");
        } else if (arg == "--chars") {
            chars = value("--chars");
        } else if (arg == "--check") {
            manifests.push_back(value("--check"));
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "gbview: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        } else {
            assets.push_back(arg);
        }
    }
    if (assets.empty() && manifests.empty()) {
        std::fprintf(stderr, "gbview: name an ASSET to show, or --check MANIFEST (see --help)\n");
        return 2;
    }
    int32_t kind = 0;
    // With no --driver, a set DISPLAY picks kKindAnyRenderer and its absence picks headless.
    if (driver.empty()) {
        kind = std::getenv("DISPLAY") != nullptr ? CVideoDevice::kKindAnyRenderer
                                                 : CVideoDevice::kKindHeadless;
    } else if (driver == "opengl") {
        kind = CVideoDevice::kKindOpenGL;
    } else if (driver == "software") {
        kind = CVideoDevice::kKindSoftware;
    } else if (driver == "headless") {
        kind = CVideoDevice::kKindHeadless;
    } else {
        std::fprintf(stderr, "gbview: unknown driver %s\n", driver.c_str());
        return 2;
    }
    // --check without an explicit --driver runs headless even when a display exists; a driver
    // named on the command line is kept.
    if (!manifests.empty() && driver.empty()) {
        kind = CVideoDevice::kKindHeadless;
    }
    // The screenshot target is checked before the device is made, so a bad name exits 2 before any
    // window opens.
    if (!screenshot.empty()) {
        if (const std::string problem = ScreenshotProblem(screenshot); !problem.empty()) {
            std::fprintf(stderr, "gbview: cannot save a screenshot to %s: %s\n", screenshot.c_str(),
                         problem.c_str());
            return 2;
        }
    }
    // A headless or screenshot run would otherwise loop until a quit request, so an unset frame
    // count becomes 1; an explicit --frames wins.
    if (frames < 0 && (!screenshot.empty() || kind == CVideoDevice::kKindHeadless)) {
        frames = 1;
    }
    // As the game does: bare names are members of "data2.dpk", archives open with its password.
    SetDefaultArchive("data2.dpk");
    SetArchivePassword(GetGameArchivePassword().c_str());
    g_VideoDevice.SetFrameRate(24);
    // A failure here exits 1, not 2: the arguments themselves were accepted.
    if (!g_VideoDevice.Create(kind, kWidth, kHeight, 32, false, 0, false, false, true)) {
        std::fprintf(stderr, "gbview: cannot create the %s video device\n",
                     driver.empty() ? "default" : driver.c_str());
        return 1;
    }
    g_VideoDevice.clearColour = 0xFF202020u;
    // In check mode any assets named on the command line are not shown; the exit status is 1 when
    // any manifest entry failed.
    if (!manifests.empty()) {
        const int failed = CheckManifests(manifests, verbose);
        g_VideoDevice.Close();
        return failed == 0 ? 0 : 1;
    }

    // A failing asset sets the status to 1 but does not stop the loop; the others are still loaded
    // and shown.
    int status = 0;
    std::vector<std::unique_ptr<CNode2D>> nodes;
    std::vector<std::unique_ptr<CText>> texts;
    std::vector<std::unique_ptr<CSound>> sounds;
    std::vector<std::unique_ptr<CNode3D>> models;
    // Each pair holds a raw pointer to a node owned by `nodes`; moving the unique_ptr into `nodes`
    // leaves the node where it was, so the pointer stays valid.
    std::vector<std::pair<std::unique_ptr<CVideoPlayer>, CNode2D*>> videos;
    bool audioOpen = false;
    // Players and nodes go before the devices they were made on.
    const auto CloseAll = [&] {
        // Video pairs are emptied before `nodes` because each pair points at a node that `nodes`
        // owns.
        videos.clear();
        nodes.clear();
        models.clear();
        texts.clear();
        sounds.clear();
        g_Audio.Close();
        g_VideoDevice.Close();
    };
    // Each asset is dispatched by the media kind of its name: models, videos and sounds first, and
    // anything else as a font, a bitmap font or a picture.
    for (const std::string& asset : assets) {
        const EMediaKind assetKind = CMediaLibrary::KindOf(asset.c_str());
        if (assetKind == MEDIA_MODEL) {
            auto model = std::make_unique<CNode3D>();
            if (!model->LoadModel(asset.c_str(), nullptr, GetArchivePassword())) {
                std::fprintf(stderr, "gbview: cannot show %s: %s\n", asset.c_str(),
                             WhyNotShown(asset, false).c_str());
                status = 1;
                continue;
            }
            // Centred in front of the camera, far enough back for the whole model to show, in
            // plain white light.
            const irr::core::aabbox3df box = CNode3DInternal::SceneNode(*model)->getBoundingBox();
            const irr::core::vector3df centre = box.getCenter();
            // Worked example: a model 2 wide and 3 high, centred at the origin, is moved back by 3
            // * 1.6 = 4.8; the max with 1 keeps a very small model at least 1.6 away.
            const float size = std::max(model->GetWidth(), model->GetHeight());
            model->SetPosition(-centre.X, -centre.Y, std::max(size, 1.0f) * 1.6f - centre.Z);
            // The same full white ambient light is set again for each model; it applies to the
            // whole scene.
            RendererScene()->setAmbientLight(irr::video::SColorf(1, 1, 1, 1));
            model->SetVisible(true);
            std::printf("%s: model, %.1f x %.1f\n", asset.c_str(), model->GetWidth(),
                        model->GetHeight());
            models.push_back(std::move(model));
            continue;
        }
        if (assetKind == MEDIA_VIDEO) {
            auto player = std::make_unique<CVideoPlayer>();
            // A "::" path is an archive or zip member and is opened with the second argument true;
            // plain files with false.
            const bool memory = asset.find("::") != std::string::npos;
            player->SetDisplayRate(24);
            if (!player->Open(asset.c_str(), memory)) {
                std::fprintf(stderr, "gbview: cannot play %s: %s\n", asset.c_str(),
                             WhyNotShown(asset, false).c_str());
                status = 1;
                continue;
            }
            // Looping is set before Play so playback repeats; the current frame is put on the node
            // now, before the layout below reads the node's size.
            player->loop = true;
            player->Play();
            auto node = std::make_unique<CNode2D>();
            ShowVideoFrame(node.get(), *player);
            std::printf("%s: video %dx%d\n", asset.c_str(), player->width, player->height);
            videos.emplace_back(std::move(player), node.get());
            nodes.push_back(std::move(node));
            continue;
        }
        if (assetKind == MEDIA_SOUND) {
            // Without a sound card the sound is still loaded (and so checked), on a silent output.
            if (!audioOpen) {
                audioOpen = true;
                if (!g_Audio.Create(2)) {
                    std::fprintf(stderr, "gbview: no sound device; sounds are loaded but silent\n");
                    g_Audio.CreateLoopback(2);
                }
            }
            auto sound = std::make_unique<CSound>();
            if (!sound->Load(asset.c_str())) {
                std::fprintf(stderr, "gbview: cannot play %s: %s\n", asset.c_str(),
                             WhyNotShown(asset, false).c_str());
                status = 1;
                continue;
            }
            std::printf("%s: %s\n", asset.c_str(),
                        sound->GetType() == CSound::TYPE_MP3 ? "MP3 sound" : "WAV sound");
            sound->PlayLooped();
            sounds.push_back(std::move(sound));
            continue;
        }
        // The node is made before the branch so each path can draw or load into it; on failure it
        // is simply released at the `continue`.
        auto node = std::make_unique<CNode2D>();
        bool shown = false;
        if (IsFont(asset)) {
            auto text = std::make_unique<CText>();
            text->SetFont(asset.c_str(), kFontSize);
            // DrawToNode gives null on failure; the CText is kept in `texts` even then and
            // released by CloseAll.
            shown = text->DrawToNode(node.get(), "%s", sample.c_str()) != nullptr;
            texts.push_back(std::move(text));
        } else if (!chars.empty()) {
            auto text = std::make_unique<CText>();
            // The && skips DrawToNode when SetBitmapFont fails, leaving `shown` false.
            shown = text->SetBitmapFont(asset.c_str(), nullptr, chars.c_str()) &&
                    text->DrawToNode(node.get(), "%s", sample.c_str()) != nullptr;
            texts.push_back(std::move(text));
        } else {
            shown = node->Load(asset.c_str());
        }
        if (!shown) {
            std::fprintf(stderr, "gbview: cannot show %s: %s\n", asset.c_str(),
                         WhyNotShown(asset, IsFont(asset)).c_str());
            status = 1;
            continue;
        }
        std::printf("%s: %dx%d\n", asset.c_str(), node->imageWidth, node->imageHeight);
        nodes.push_back(std::move(node));
    }
    // A picture missing one of the assets asked for would pass for the whole set: none is taken.
    if (status != 0 && !screenshot.empty()) {
        // Exits before any frame is drawn; CloseAll still runs, so sounds, players and devices are
        // released in order.
        std::fprintf(stderr,
                     "gbview: no screenshot written to %s: not every asset could be shown\n",
                     screenshot.c_str());
        CloseAll();
        return status;
    }
    // A column of the assets, centred on the screen.
    int32_t total = 0;
    for (const auto& node : nodes) {
        const bool turned = node->packRotation != 0.0f;
        total += (turned ? node->imageWidth : node->imageHeight) + kGap;
    }
    float y = static_cast<float>(kHeight - total + kGap) / 2.0f;
    for (const auto& node : nodes) {
        const bool turned = node->packRotation != 0.0f;
        const int32_t height = turned ? node->imageWidth : node->imageHeight;
        // Node coordinates are centres: with the example above, the first node gets y 221 + 50 =
        // 271 and the next starts at 329.
        node->x = kWidth / 2.0f;
        node->y = y + static_cast<float>(height) / 2.0f;
        node->AddToLayers(0);
        y += static_cast<float>(height + kGap);
    }

    // Frames count from 1; with `frames` at -1 the loop ends only on a quit request.
    for (int32_t frame = 1; frames < 0 || frame <= frames; ++frame) {
        if (CEng::IsQuitRequested() != 0) {
            break;
        }
        g_VideoDevice.BeginFrame();
        for (auto& model : models) {
            // Rotation rises half a unit per frame and wraps every 720 frames: frame 719 gives
            // 359.5, frame 720 gives 0, frame 721 gives 0.5.
            model->SetRotation(0.0f, static_cast<float>(frame % 720) * 0.5f, 0.0f);
        }
        for (auto& [player, node] : videos) {
            player->Update();
            ShowVideoFrame(node, *player);
        }
        // The capture is requested only on the last frame, between BeginFrame and EndFrame, so
        // frame N is the one saved.
        if (frame == frames && !screenshot.empty()) {
            g_VideoDevice.RequestScreenshot(screenshot.c_str());
        }
        g_VideoDevice.EndFrame();
    }
    // An empty LastFrame means no capture happened; otherwise the file must be a regular file of
    // non-zero size, and the error_code keeps file_size from throwing when it cannot be read.
    if (!screenshot.empty() && g_VideoDevice.LastFrame().empty()) {
        std::fprintf(stderr, "gbview: no screenshot was taken\n");
        status = 1;
    } else if (std::error_code ec;
               !screenshot.empty() &&
               (FileCheck::KindOf(screenshot) != FileCheck::EPathKind::Regular ||
                std::filesystem::file_size(screenshot, ec) == 0)) {
        std::fprintf(stderr, "gbview: the screenshot %s was not written\n", screenshot.c_str());
        status = 1;
    }
    CloseAll();
    return status;
}
