#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/MediaLibrary.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "support/TestSupport.h"

namespace {

TEST(MediaKind, DecidedByTheEndingAlone) {
    struct Case {
        const char* source;
        EMediaKind kind;
    };
    const Case cases[] = {
        {"TexPack.tid>>sky.png", MEDIA_IMAGE},
        {"EvilFace.jpg", MEDIA_IMAGE},
        {"Board.image", MEDIA_IMAGE},
        {"segment.x", MEDIA_MODEL},
        {"gvb TV.X", MEDIA_MODEL},
        {"thing.xyz", MEDIA_MODEL},  // ".x" accepts any ending that begins with it
        {"bonus disc.model", MEDIA_MODEL},
        {"tv screen.png.rectangle3d", MEDIA_RECTANGLE3D},
        {"data3.dpk::Thunder.audio", MEDIA_SOUND},
        {"tick.WAV", MEDIA_SOUND},
        {"data4.dpk::GameOver.m2v", MEDIA_VIDEO},
        {"Attract/Attract.avi", MEDIA_VIDEO},
        {"Hobo BT.ttf::Hobo BT", MEDIA_TEXT},
        {"font.png::0123456789.bitmaptext2d", MEDIA_TEXT},
        {"readme.txt", MEDIA_NONE},
        {"no ending", MEDIA_NONE},
        {nullptr, MEDIA_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMediaLibrary::KindOf(c.source), c.kind) << (c.source ? c.source : "null");
    }
}

// A factory that makes numbered tokens, so tests can see what was made and released.
struct FakeObjects {
    std::vector<std::string> made;
    std::vector<std::string> released;
    std::vector<int*> live;

    CMediaLibrary::Factory Factory() {
        CMediaLibrary::Factory f;
        auto make = [this](const std::string& what) -> void* {
            made.push_back(what);
            live.push_back(new int(static_cast<int>(made.size())));
            return live.back();
        };
        f.image = [make](const char* s) { return make(std::string("image ") + s); };
        f.emptyImage = [make](const char* s) { return make(std::string("empty image ") + s); };
        f.model = [make](const char* s, const char*) { return make(std::string("model ") + s); };
        f.rectangle = [make](const char* t) { return make(std::string("rectangle ") + t); };
        f.trueTypeText = [make](const char* s, int size) {
            return make("text " + std::string(s) + " " + std::to_string(size));
        };
        f.bitmapText = [make](const char* image, const char* chars) {
            return make("bitmap " + std::string(image) + " [" + chars + "]");
        };
        f.release = [this](int32_t kind, void* object) {
            released.push_back(std::to_string(kind));
            delete static_cast<int*>(object);
        };
        return f;
    }
};

class MediaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CEng::ClearGroups();
        library.SetFactory(objects.Factory());
    }
    void TearDown() override {
        library.Clear();
        CEng::ClearGroups();
    }
    FakeObjects objects;
    CMediaLibrary library;
};

const SMediaRow kTable[] = {
    {"BoardSegment", "segment.x", 40, {"3DBoard", nullptr}},
    {"Trees", "tree.png", 1, {"2DBoard", "Scenery", nullptr}},
    {"Trees", "tree2.png", 0, {nullptr}},
    {"Empty", nullptr, 1, {nullptr}},
    {"Screen", "TV Screen.PNG.rectangle3d", 1, {nullptr}},
    {"Digits", "digits.png::0123456789.bitmaptext2d", 1, {nullptr}},
    {"Font", "data2.dpk::Hobo.ttf::Hobo", 1, {nullptr}},
    {nullptr, nullptr, 0, {nullptr}},
};

TEST_F(MediaLibraryTest, RowsBecomeItemsFoundByNameAndIndex) {
    EXPECT_EQ(library.Load(kTable, false), 46);
    ASSERT_EQ(library.ItemCount(), 46u);

    EXPECT_NE(library.Find("BoardSegment", 39), nullptr);
    EXPECT_EQ(library.Find("BoardSegment", 40), nullptr) << "also right after index 39";
    EXPECT_EQ(library.Find("BoardSegment", 39), library.Item(39).object);
    EXPECT_EQ(library.Find("BoardSegment", -1), nullptr);
    EXPECT_EQ(library.GetCount("BoardSegment"), 40);

    EXPECT_EQ(library.Find("Trees", 0), library.Item(40).object);
    EXPECT_EQ(library.Find("Trees", 1), library.Item(41).object);
    EXPECT_EQ(library.Find(nullptr, 0), library.Item(40).object) << "null means the last name";
    EXPECT_EQ(library.GetCount("Trees"), 1) << "count 0 made one item";
    EXPECT_EQ(library.Find("trees", 0), nullptr) << "names compare exactly";
    EXPECT_EQ(library.GetCount("Nobody"), 0);

    EXPECT_EQ(library.Item(42).kind, MEDIA_NONE);
    EXPECT_EQ(library.Item(42).object, nullptr);
    EXPECT_EQ(objects.made[42], "rectangle tv screen.png");
    EXPECT_EQ(objects.made[43], "bitmap digits.png [0123456789]");
    EXPECT_EQ(objects.made[44], "text data2.dpk::Hobo.ttf::Hobo 32");
}

TEST_F(MediaLibraryTest, CacheAnswersLikeAWalk) {
    library.Load(kTable, false);
    // The same name text in another buffer, then the buffer reused for another name.
    char name[32] = "Trees";
    void* first = library.Find(name, 1);
    EXPECT_EQ(first, library.Item(41).object);
    strcpy(name, "BoardSegment");
    EXPECT_EQ(library.Find(name, 1), library.Item(1).object);

    void* original = library.Item(1).object;
    int replacement = 0;
    ASSERT_NE(library.SetItem("BoardSegment", 1, &replacement, MEDIA_NONE), nullptr);
    EXPECT_EQ(library.Find(name, 1), &replacement) << "SetItem drops the cached answer";
    EXPECT_EQ(library.Item(1).kind, MEDIA_MODEL) << "kind 9 keeps the item's kind";
    library.SetItem("BoardSegment", 1, original, MEDIA_MODEL);
    EXPECT_EQ(library.SetItem("BoardSegment", 40, nullptr, MEDIA_NONE), nullptr);
}

TEST_F(MediaLibraryTest, GroupsAreCreatedOnDemandAndFilled) {
    int before = 7;
    void* items[] = {&before};
    ASSERT_TRUE(CEng::CreateGroup("Scenery", items, 1));
    library.Load(kTable, false);
    std::vector<void*> seen;
    CEng::ForEachInGroup(
        "Scenery",
        [](void* item, void* data, intptr_t) {
            static_cast<std::vector<void*>*>(data)->push_back(item);
        },
        &seen, 0);
    EXPECT_EQ(seen, (std::vector<void*>{&before, library.Item(40).object}));
    seen.clear();
    CEng::ForEachInGroup(
        "3DBoard",
        [](void* item, void* data, intptr_t) {
            static_cast<std::vector<void*>*>(data)->push_back(item);
        },
        &seen, 0);
    EXPECT_EQ(seen.size(), 40u);
}

TEST_F(MediaLibraryTest, ClearReleasesByKind) {
    library.Load(kTable, false);
    library.Clear();
    EXPECT_EQ(library.ItemCount(), 0u);
    EXPECT_EQ(objects.released.size(), 45u) << "every object made, none for the empty row";
    EXPECT_EQ(library.Find("Trees", 0), nullptr);
}

TEST_F(MediaLibraryTest, BackgroundLoadHasFinishedWhenItReturnsAndNullTable) {
    EXPECT_EQ(library.Load(nullptr, false), -1);
    EXPECT_EQ(library.Load(kTable, true), 1);
    EXPECT_FALSE(library.IsLoading());
    EXPECT_EQ(library.ItemCount(), 46u);
    EXPECT_EQ(objects.made.size(), 45u) << "every object is made before Load returns";
}

TEST_F(MediaLibraryTest, FailedSoundsAndVideosHoldWhatTheyShould) {
    const SMediaRow table[] = {
        {"Intro", "missing.m2v", 1, {nullptr}},
        {"Blank", "Blank.video", 1, {nullptr}},
        {nullptr, nullptr, 0, {nullptr}},
    };
    library.Load(table, false);
    EXPECT_NE(library.Find("Intro", 0), nullptr) << "a video player stays, closed";
    EXPECT_NE(library.Find("Blank", 0), nullptr);
}

// With a sound device a sound that did not load is dropped; without one every sound row holds a
// sound, silent, so that game code on a machine without a sound card never meets a missing one.
TEST_F(MediaLibraryTest, SoundItemsWithAndWithoutASoundDevice) {
    testsupport::ScratchDir dir("media_sounds");
    std::vector<uint8_t> wav = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC, 0,   0,   2,
                                0,   16,  0,    'd',  'a', 't', 'a',  0x10, 0,   0,   0};
    wav.resize(wav.size() + 16, 0);
    testsupport::WriteBytes(dir.File("Tick.wav"), wav);
    const std::string tick = dir.File("Tick.audio");
    const SMediaRow table[] = {
        {"Tick", tick.c_str(), 1, {nullptr}},
        {"Thunder", "missing.audio", 1, {nullptr}},
        {nullptr, nullptr, 0, {nullptr}},
    };
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "with a device" : "without a device");
        if (device && !g_Audio.CreateLoopback(2)) {
            GTEST_SKIP() << "OpenAL loopback output unavailable";
        }
        library.Load(table, false);
        auto* tickSound = static_cast<CSound*>(library.Find("Tick", 0));
        ASSERT_NE(tickSound, nullptr);
        EXPECT_EQ(tickSound->GetType(), CSound::TYPE_WAV) << "the .audio source loads as .wav";
        EXPECT_EQ(tickSound->IsSilent(), !device);
        auto* thunder = static_cast<CSound*>(library.Find("Thunder", 0));
        if (device) {
            EXPECT_EQ(thunder, nullptr);
        } else {
            ASSERT_NE(thunder, nullptr);
            EXPECT_EQ(library.Item(1).kind, MEDIA_SOUND);
            EXPECT_FALSE(thunder->Play());
            EXPECT_FALSE(thunder->IsPlaying());
            EXPECT_TRUE(thunder->IsSilent());
        }
        library.Clear();
        g_Audio.Close();
    }
}

}  // namespace
