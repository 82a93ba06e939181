#include "game/flow/SceneSetup.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/MediaLibrary.h"
#include "engine/assets/SceneEffects.h"
#include "engine/assets/SceneLights.h"
#include "engine/assets/Text.h"
#include "engine/assets/VideoPlayer.h"
#include "engine/audio/Sound.h"
#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/core/MessageBox.h"
#include "engine/video/Node2D.h"
#include "engine/video/Node3D.h"
#include "engine/video/VideoDevice.h"
#include "game/flow/AssetTable.h"
#include "game/flow/BoardDisplay.h"
#include "game/flow/FrontEnd.h"
#include "game/flow/HighScoreScreens.h"
#include "game/flow/InGameDisplay.h"
#include "game/flow/SceneToolkit.h"
#include "game/play/BoardTables.h"
#include "game/play/QuestionBank.h"

namespace {

constexpr const char* kModule = "InitialiseGameScene";
constexpr const char* kBackgroundMusic = "data3.dpk::EndGameBackground.wav";
constexpr const char* kLoadingScreen = "TexPack.tid>>Gravebeat loading screen.png";
constexpr int32_t kLoadingScreenLayer = 30;
constexpr int32_t kFullScreenVideoLayer = 4;
constexpr int32_t kDesignWidth = 800;
constexpr int32_t kDesignHeight = 600;
// Where the question database is looked for, in this order.
constexpr const char* kQuestionSources[] = {"data1.dpk", "Datafile"};

// The bitmap fonts: the characters and each one's rectangle in the font picture.
struct SBitmapFont {
    const char* row;
    const char* picture;
    const char* characters;
    SRect glyphs[12];
};
const SBitmapFont kBonusFont = {"BonusFont",
                                "TexPack.tid>>numbers for bonus.tga",
                                "0123456789",
                                {{0, 0, 28, 33},
                                 {28, 0, 56, 33},
                                 {57, 0, 85, 33},
                                 {86, 0, 114, 33},
                                 {115, 0, 143, 33},
                                 {144, 0, 172, 33},
                                 {173, 0, 201, 33},
                                 {202, 0, 230, 33},
                                 {230, 0, 258, 33},
                                 {259, 0, 287, 33}}};
const SBitmapFont kSkillStopFont = {"SkillStopFont",
                                    "TexPack.tid>>numbers for skill stop.tga",
                                    "0123456789",
                                    {{10, 6, 35, 42},
                                     {64, 6, 74, 42},
                                     {105, 6, 129, 43},
                                     {152, 6, 174, 43},
                                     {196, 6, 221, 43},
                                     {245, 6, 268, 43},
                                     {291, 6, 315, 43},
                                     {339, 6, 363, 43},
                                     {385, 6, 409, 43},
                                     {424, 6, 457, 43}}};
// Digits, full stop and the pound sign (byte 0xA3 in Latin-1).
const SBitmapFont kBankCreditFont = {"BankCreditFont",
                                     "TexPack.tid>>numbers for credit n bank.tga",
                                     "0123456789.\xA3",
                                     {{6, 3, 23, 27},
                                      {44, 3, 49, 27},
                                      {70, 3, 86, 27},
                                      {104, 3, 118, 27},
                                      {134, 3, 151, 27},
                                      {167, 3, 182, 27},
                                      {198, 3, 215, 27},
                                      {230, 3, 247, 27},
                                      {263, 3, 278, 27},
                                      {294, 3, 310, 27},
                                      {332, 3, 338, 27},
                                      {359, 3, 375, 27}}};

// The TrueType fonts: null face means the installed "Arial". "HoboTTF" is the game's display
// face, shipped in the default archive.
struct STrueTypeFont {
    const char* row;
    const char* specification;
    int32_t size;
};
const STrueTypeFont kQuestionFont = {"QuestionFont", nullptr, 16};
const STrueTypeFont kHoboFont = {"HoboTTF", "LeckerliOne-Regular.ttf::Leckerli One", 32};

struct SLightRow {
    SSceneLight light;
    float position[3];
    float diffuse[4];
    float radius;
    int32_t type;
    bool ambient;
    float ambientColour[4];
    const char* parent;  // media item (a 3D node) the light follows, or null
};
const SLightRow kLightRows[] = {
    {kSceneLights[0], {-58.8f, 60.69f, -158.0f}, {1, 1, 1, 1}, 275, 1, false, {}, nullptr},
    {kSceneLights[1], {0.0f, 11.4f, -240.0f}, {1, 1, 1, 1}, 275, 1, false, {}, nullptr},
    {kSceneLights[2], {39.2f, 26.7f, -183.0f}, {1, 1, 1, 1}, 275, 0, false, {}, nullptr},
    {kSceneLights[3], {0.0f, 0.0f, 0.0f}, {0, 0, 0, 1}, 30, 0, true, {1, 1, 1, 1}, "Board"},
    {kSceneLights[4], {0.1f, 1.97f, -13.34f}, {1, 1, 1, 1}, 80, 1, true, {1, 1, 1, 1}, "Torchy"},
    {kSceneLights[5],
     {-77.0f, 73.69f, -243.0f},
     {1, 1, 1, 1},
     375,
     1,
     true,
     {0.3f, 0.3f, 0.3f, 1},
     nullptr},
};

// The groups the final step hides, in order, with the command that hides each.
struct SFinalHide {
    const char* group;
    EGroupCode code;
};
const SFinalHide kFinalHides[] = {
    {"Bonus3DDiscs", EGroupCode::Hide3D},
    {"Bonus3DCards", EGroupCode::Hide3D},
    {"2DDynamic", EGroupCode::Hide2D},
    {"Options2D", EGroupCode::Hide2D},
    {"EnterHighScoreDesc", EGroupCode::Hide2D},
    {"ShowHighScoreDesc", EGroupCode::Hide2D},
    {"3DBoard", EGroupCode::Hide3D},
    {"2DBoard", EGroupCode::Hide2D},
};

struct SSceneState {
    bool built = false;
    std::unique_ptr<CSound> music;
    std::unique_ptr<QuestionBank> questions;
    std::unique_ptr<CSceneLights> lights;
    SSceneSetupTimes times;
};
SSceneState& State() {
    static SSceneState state;
    return state;
}

using Clock = std::chrono::steady_clock;
double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Decoration such as anisotropic filtering is for fast machines only.
bool IsFastMachine() {
    const int32_t level = GetPlatformPerformanceLevel();
    return level >= 0 && level <= kSlowMachineLevel;
}

// A 2D item placed on a layer (and optionally added to groups); skipped when missing.
CNode2D* Place2D(const char* name, int32_t index, int32_t layer) {
    CNode2D* node = g_MediaLibrary.FindNode2D(name, index);
    if (node != nullptr) {
        node->AddToLayers(layer);
    }
    return node;
}

void AddToGroup(const char* group, void* item) {
    if (item != nullptr) {
        CEng::AddToGroup(group, item);
    }
}

void MakeBitmapFont(const SBitmapFont& font) {
    auto text = std::make_unique<CText>();
    text->SetBitmapFont(font.picture, GetArchivePassword(), font.characters, font.glyphs);
    text->alphaOutput = true;
    if (g_MediaLibrary.SetItem(font.row, 0, text.get(), MEDIA_TEXT) != nullptr) {
        text.release();
    }
}

void MakeTrueTypeFont(const STrueTypeFont& font) {
    auto text = std::make_unique<CText>();
    text->SetFont(font.specification, font.size);
    // Opens the face now, so the first screen that writes with it does not stall a frame.
    text->Measure("0");
    if (g_MediaLibrary.SetItem(font.row, 0, text.get(), MEDIA_TEXT) != nullptr) {
        text.release();
    }
}

// A row whose source gave nothing (no picture, no model, no sound) is reported once per source;
// the screens then skip its items.
void ReportMissingAssets() {
    std::map<std::string, int32_t> seen;  // items met so far under each name
    std::set<std::string> reported;
    for (size_t i = 0; i < g_MediaLibrary.ItemCount(); ++i) {
        const SMediaItem& item = g_MediaLibrary.Item(i);
        const int32_t index = seen[item.name]++;
        if (item.source == nullptr || reported.count(item.source) != 0) {
            continue;
        }
        bool present = true;
        switch (item.kind) {
            case MEDIA_IMAGE: {
                const CNode2D* node = g_MediaLibrary.FindNode2D(item.name, index);
                present = node != nullptr && node->HasPicture();
                break;
            }
            case MEDIA_MODEL: {
                const CNode3D* node = g_MediaLibrary.FindNode3D(item.name, index);
                present = node != nullptr && node->HasSceneNode();
                break;
            }
            case MEDIA_SOUND:
                present =
                    &g_MediaLibrary.FindSound(item.name, index) != &CMediaLibrary::SilentSound();
                break;
            default:
                break;
        }
        if (!present) {
            reported.insert(item.source);
            CEng::ReportError(kModule, "Missing asset %s (%s)", item.source, item.name);
        }
    }
}

// Step 12: the fonts, in the order BonusFont, SkillStopFont, QuestionFont, BankCreditFont,
// HoboTTF.
void MakeFonts() {
    MakeBitmapFont(kBonusFont);
    MakeBitmapFont(kSkillStopFont);
    MakeTrueTypeFont(kQuestionFont);
    MakeBitmapFont(kBankCreditFont);
    MakeTrueTypeFont(kHoboFont);
}

// Steps 8-11: the in-game logo, the prize-round screen and the cash cards.
void PlacePrizeItems() {
    AddToGroup("2DBoard", Place2D("GVB-Ingame", 0, 0));
    if (CNode2D* logo = g_MediaLibrary.FindNode2D("GVB-Ingame", 0)) {
        logo->x = kInGameLogoX;
        logo->y = kInGameLogoY;
    }
    CEng::CreateGroup("2DEndGame", nullptr, 0);
    for (const char* name : {"EndGameScreen", "InstructionPanel"}) {
        if (CNode2D* node = Place2D(name, 0, 0)) {
            node->SetVisible(false);
            CEng::AddToGroup("2DEndGame", node);
        }
    }
    CEng::CreateGroup("Cash Cards", nullptr, 0);
    for (int32_t i = 0; i < static_cast<int32_t>(MonsterCards.size()); ++i) {
        CNode2D* card = Place2D("Cash Cards", i, 0);
        if (card == nullptr) {
            continue;
        }
        card->x = static_cast<float>(MonsterCards[static_cast<size_t>(i)].cardX);
        card->y = static_cast<float>(MonsterCards[static_cast<size_t>(i)].cardY);
        card->opacity = 0.4f;
        CEng::AddToGroup("2DBoard", card);
        CEng::AddToGroup("Cash Cards", card);
    }
    if (CNode2D* title = Place2D("Cash Title", 0, 0)) {
        title->x = 80.0f;
        title->y = 13.0f;
        CEng::AddToGroup("2DBoard", title);
    }
}

// Step 14: the six lights, hidden once each group is complete.
void MakeLights() {
    CSceneLights& lights = GameSceneLights();
    if (lights.LightCount() == 0) {
        lights.Attach(g_VideoDevice);
    }
    const char* previousGroup = nullptr;
    for (const SLightRow& row : kLightRows) {
        if (previousGroup != nullptr && std::strcmp(previousGroup, row.light.group) != 0) {
            lights.Hide(previousGroup, nullptr);
        }
        previousGroup = row.light.group;
        lights.AddLight(row.light.group, row.light.instance, row.position, row.diffuse, row.radius,
                        row.type);
        if (row.ambient) {
            lights.SetAmbientColour(row.light.group, row.light.instance, row.ambientColour[0],
                                    row.ambientColour[1], row.ambientColour[2],
                                    row.ambientColour[3]);
        }
        if (row.parent != nullptr) {
            CNode3D* parent = g_MediaLibrary.FindNode3D(row.parent, 0);
            if (parent != nullptr && parent->HasSceneNode()) {
                lights.SetParent(row.light.group, row.light.instance, parent);
            }
        }
    }
    if (previousGroup != nullptr) {
        lights.Hide(previousGroup, nullptr);
    }
}

// Step 15: the question database, from the data archive or else from a plain file.
bool LoadQuestions() {
    QuestionBank& bank = GameQuestionBank();
    for (const char* source : kQuestionSources) {
        if (bank.Load(source, GetArchivePassword())) {
            return true;
        }
    }
    return false;
}

// Step 17: the spare 2D nodes play uses for pop-up texts and pictures.
void MakeSpareNodes() {
    CEng::CreateGroup("2DDynamic", nullptr, 0);
    const int32_t count = g_MediaLibrary.GetCount("Dynamic2D");
    for (int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<CNode2D>();
        if (g_MediaLibrary.SetItem("Dynamic2D", i, node.get(), MEDIA_IMAGE) != nullptr) {
            CEng::AddToGroup("2DDynamic", node.release());
        }
    }
}

// Step 18: the bonus discs and cards drawn with their pictures' own colours.
void PrepareBonusPieces(const char* name, const char* group, bool fast) {
    CEng::CreateGroup(group, nullptr, 0);
    const int32_t count = g_MediaLibrary.GetCount(name);
    for (int32_t i = 0; i < count; ++i) {
        CNode3D* piece = g_MediaLibrary.FindNode3D(name, i);
        if (piece == nullptr) {
            continue;
        }
        SetMaterialColours(piece, false, nullptr, 0u, std::nullopt, std::nullopt, std::nullopt);
        if (fast) {
            SetAnisotropicFilter(piece, 0, 1, true);
        }
        CEng::AddToGroup(group, piece);
    }
}

// Steps 21 and 22: the television's video and the full-screen video with its sound.
void MakeVideos() {
    if (CNode3D* tv = g_MediaLibrary.FindNode3D("TV", 0)) {
        tv->SetScale(1.0f, 1.0f, 1.0f);
        auto video = std::make_unique<CVideoPlayer>();
        // The television's screen (material 0) copies this player's frames; the player rides
        // on the set's first user slot.
        tv->SetItem(0, video.get());
        if (g_MediaLibrary.SetItem("TV-Video", 0, video.get(), MEDIA_VIDEO) != nullptr) {
            video.release();
        } else {
            tv->SetItem(0, nullptr);
        }
    }
    auto video = std::make_unique<CVideoPlayer>();
    CVideoPlayer* player = video.get();
    if (g_MediaLibrary.SetItem("FullScreenVideo#2", 0, player, MEDIA_VIDEO) == nullptr) {
        return;
    }
    video.release();
    auto node = std::make_unique<CNode2D>();
    const int32_t width =
        g_VideoDevice.LogicalWidth() > 0 ? g_VideoDevice.LogicalWidth() : kDesignWidth;
    const int32_t height =
        g_VideoDevice.LogicalHeight() > 0 ? g_VideoDevice.LogicalHeight() : kDesignHeight;
    const SRect size = {0, 0, width, height};
    node->Load(nullptr, nullptr, &size);
    node->x = static_cast<float>(width) / 2.0f;
    node->y = static_cast<float>(height) / 2.0f;
    node->SetVisible(false);
    node->SetItem(0, player);
    node->frameCallback = FullScreenVideoFrame;
    node->AddToLayers(kFullScreenVideoLayer);
    CNode2D* screen = node.get();
    if (g_MediaLibrary.SetItem("FullScreenVideo#1", 0, screen, MEDIA_IMAGE) == nullptr) {
        return;
    }
    node.release();
    auto sound = std::make_unique<CSound>();
    screen->SetItem(1, sound.get());
    if (g_MediaLibrary.SetItem("FullScreenVideo#3", 0, sound.get(), MEDIA_SOUND) != nullptr) {
        sound.release();
    } else {
        screen->SetItem(1, nullptr);
    }
}

}  // namespace

CSound& BackgroundMusic() {
    SSceneState& state = State();
    if (state.music == nullptr) {
        state.music = std::make_unique<CSound>();
    }
    return *state.music;
}

QuestionBank& GameQuestionBank() {
    SSceneState& state = State();
    if (state.questions == nullptr) {
        state.questions = std::make_unique<QuestionBank>();
    }
    return *state.questions;
}

CSceneLights& GameSceneLights() {
    SSceneState& state = State();
    if (state.lights == nullptr) {
        state.lights = std::make_unique<CSceneLights>();
    }
    return *state.lights;
}

const SSceneSetupTimes& LastSceneSetupTimes() {
    return State().times;
}

bool IsGameSceneBuilt() {
    return State().built;
}

bool InitialiseGameScene() {
    SSceneState& state = State();
    if (state.built) {
        return true;
    }
    state.built = true;
    state.times = {};
    // The game's frames clear to black: the board's scene has no floor, and the device's own
    // creation colour (a bright blue) would show around the board.
    g_VideoDevice.clearColour = 0xFF000000u;
    const Clock::time_point start = Clock::now();

    // 2-3: music and the loading screen, drawn alone for one frame. The game's frames are
    // cleared to black (the device starts with its own blue).
    g_VideoDevice.clearColour = 0xFF000000u;
    BackgroundMusic().Load(kBackgroundMusic);
    BackgroundMusic().PlayLooped();
    auto loading = std::make_unique<CNode2D>();
    if (!loading->Load(kLoadingScreen)) {
        CEng::ReportError(kModule, "Missing asset %s", kLoadingScreen);
    }
    loading->AddToLayers(kLoadingScreenLayer);
    const int32_t activeLayer = g_VideoDevice.ActiveLayer();
    g_VideoDevice.SetActiveLayer(kLoadingScreenLayer);
    g_VideoDevice.BeginFrame();
    g_VideoDevice.EndFrame();
    g_VideoDevice.SetActiveLayer(activeLayer);
    Clock::time_point mark = Clock::now();
    state.times.loadingScreen = Milliseconds(start, mark);

    // 4: every asset of the table.
    if (g_MediaLibrary.Load(GameAssetTable, false) <= 0) {
        CEng::ReportError(kModule, "Unable to load game media library");
        CEng::RequestQuit();
        return false;
    }
    Clock::time_point next = Clock::now();
    state.times.mediaLibrary = Milliseconds(mark, next);
    ReportMissingAssets();
    mark = next;

    // 5-7: the board and its backdrop.
    ClearButtonAnimations();
    CEng::CreateGroup("3DBoard", nullptr, 0);
    CEng::CreateGroup("2DBoard", nullptr, 0);
    BuildBoard();
    CommandGroup("3DBoard", EGroupCode::Hide3D);
    CommandGroup("2DBoard", EGroupCode::Hide2D);

    // 8-11: the in-game logo, the end-of-game screen and the cash cards.
    PlacePrizeItems();

    // 12: fonts.
    next = Clock::now();
    state.times.rest += Milliseconds(mark, next);
    mark = next;
    MakeFonts();
    next = Clock::now();
    state.times.fonts = Milliseconds(mark, next);
    mark = next;

    // 13-14: the in-game display and the lights.
    BuildInGameDisplay();
    MakeLights();

    // 15: the question database; without it there is no game.
    next = Clock::now();
    state.times.rest += Milliseconds(mark, next);
    mark = next;
    const bool questions = LoadQuestions();
    next = Clock::now();
    state.times.questionDatabase = Milliseconds(mark, next);
    mark = next;
    if (!questions) {
        ShowMessageBox("Fatal Error", "Failed to load question database");
        CEng::RequestQuit();
        return false;
    }

    // 16-22: screens, spare nodes, bonus pieces, the torch, the videos.
    BuildFrontEndItems();
    BuildHighScoreItems();
    MakeSpareNodes();
    const bool fast = IsFastMachine();
    PrepareBonusPieces("Bonus#Discs", "Bonus3DDiscs", fast);
    PrepareBonusPieces("Bonus#Cards", "Bonus3DCards", fast);
    if (CNode3D* torch = g_MediaLibrary.FindNode3D("Torchy", 0)) {
        SetMaterialColours(torch, true, nullptr, 0u, std::nullopt, std::nullopt, std::nullopt);
    }
    ClearAttractState();
    MakeVideos();

    // 23: everything starts hidden.
    for (const SFinalHide& hide : kFinalHides) {
        CommandGroup(hide.group, hide.code);
    }

    // 24: the loading screen goes with this function (it stays on screen until the next frame).
    next = Clock::now();
    state.times.rest += Milliseconds(mark, next);
    state.times.total = Milliseconds(start, next);
    return true;
}

void ReleaseGameScene() {
    SSceneState& state = State();
    if (state.music != nullptr) {
        state.music->Stop();
        state.music.reset();
    }
    // The lights first: some hang on scene nodes of media items.
    state.lights.reset();
    state.questions.reset();
    g_MediaLibrary.Clear();
    CEng::ClearGroups();
    state.built = false;
}
