/*
 * Exercises CMediaLibrary: deciding a media kind from a source string's ending, loading a row
 * table into numbered items, finding items by name and index, filling engine groups, and releasing
 * objects on Clear. A fake factory records a description of every object it is asked to make and
 * the kind of every release. Tests can therefore see which factory call each row reached and check
 * that Clear hands every made object back. Each fixture test starts with empty engine groups and a
 * library wired to that fake. TearDown clears the library before emptying the groups, so releases
 * still reach the live fake. The sound tests also drive the global audio device and open a
 * loopback output only where one can be made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/MediaLibrary.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Sound.h"
#include "engine/core/Eng.h"
#include "support/TestSupport.h"

namespace {

// Upper- and lower-case endings classify alike ("gvb TV.X", "tick.WAV"). Archive prefixes before
// ">>" or "::" do not change the result. A TrueType source keeps its face name after "::". A null
// source gives MEDIA_NONE instead of failing.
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
        // Streaming a null char pointer is undefined, so the null case prints a word instead.
        EXPECT_EQ(CMediaLibrary::KindOf(c.source), c.kind) << (c.source ? c.source : "null");
    }
}

// A factory that makes numbered tokens, so tests can see what was made and released.
struct FakeObjects {
    // One description per factory call, in call order, so made[i] describes the (i+1)th object
    // made, whichever row asked for it.
    std::vector<std::string> made;
    std::vector<std::string> released;
    // Pointers to each token in the order they were made; release deletes through the pointer it
    // is handed and leaves this list as it is.
    std::vector<int*> live;

    // The callbacks capture this, so the factory must not be used once this FakeObjects is gone.
    // The fixture declares objects before library, so the library is destroyed first and still
    // releases into a live fake.
    CMediaLibrary::Factory Factory() {
        CMediaLibrary::Factory f;
        // Each token is a new int holding the number of objects made so far, so the first holds 1
        // and the 45th holds 45; tokens differ by address and by value.
        auto make = [this](const std::string& what) -> void* {
            made.push_back(what);
            live.push_back(new int(static_cast<int>(made.size())));
            return live.back();
        };
        f.image = [make](const char* s) { return make(std::string("image ") + s); };
        f.emptyImage = [make](const char* s) { return make(std::string("empty image ") + s); };
        f.emptyText = [make](const char* s) { return make(std::string("empty text ") + s); };
        // Only the source is recorded; the second argument is ignored.
        f.model = [make](const char* s, const char*) { return make(std::string("model ") + s); };
        f.rectangle = [make](const char* t) { return make(std::string("rectangle ") + t); };
        // The size is written into the description so tests can see the size the library chose
        // when the row gives none.
        f.trueTypeText = [make](const char* s, int size) {
            return make("text " + std::string(s) + " " + std::to_string(size));
        };
        f.bitmapText = [make](const char* image, const char* chars) {
            return make("bitmap " + std::string(image) + " [" + chars + "]");
        };
        // Only the kind is recorded, as text, before the token is freed; releases are therefore
        // checked by count, not by which object went.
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
        // Groups are engine-wide, so they are emptied before each test; otherwise a group left
        // from an earlier test could add or hold items here.
        CEng::ClearGroups();
        library.SetFactory(objects.Factory());
    }
    void TearDown() override {
        // Clear runs while objects is alive and before the groups are emptied, so every made token
        // goes back through the fake's release.
        library.Clear();
        CEng::ClearGroups();
    }
    FakeObjects objects;
    CMediaLibrary library;
};

// Items are numbered across rows in table order: BoardSegment 0-39, Trees 40 and 41, Empty 42,
// Screen 43, Digits 44, Font 45. The row with a null name ends the table. Each group list ends
// with nullptr.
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
    // Load returns the item count: 40 + 1 + 1 (a count of 0 still makes one) + 1 + 1 + 1 + 1 = 46.
    EXPECT_EQ(library.Load(kTable, false), 46);
    ASSERT_EQ(library.ItemCount(), 46u);

    // Indexes run from 0 to count-1 within one name, so 40 and -1 both fall outside and give null.
    EXPECT_NE(library.Find("BoardSegment", 39), nullptr);
    EXPECT_EQ(library.Find("BoardSegment", 40), nullptr) << "also right after index 39";
    EXPECT_EQ(library.Find("BoardSegment", 39), library.Item(39).object);
    EXPECT_EQ(library.Find("BoardSegment", -1), nullptr);
    EXPECT_EQ(library.GetCount("BoardSegment"), 40);

    EXPECT_EQ(library.Find("Trees", 0), library.Item(40).object);
    EXPECT_EQ(library.Find("Trees", 1), library.Item(41).object);
    // A null name reuses the name of the previous Find, here "Trees" from the call just above.
    EXPECT_EQ(library.Find(nullptr, 0), library.Item(40).object) << "null means the last name";
    // The second "Trees" row is still reachable at index 1, yet GetCount reports 1.
    EXPECT_EQ(library.GetCount("Trees"), 1) << "count 0 made one item";
    EXPECT_EQ(library.Find("trees", 0), nullptr) << "names compare exactly";
    EXPECT_EQ(library.GetCount("Nobody"), 0);

    // The row with a null source gives an item with no object and calls no factory function. From
    // here on made[] lags item numbers by one, so made[42] belongs to item 43 (Screen).
    EXPECT_EQ(library.Item(42).kind, MEDIA_NONE);
    EXPECT_EQ(library.Item(42).object, nullptr);
    // The rectangle factory is given the source lower-cased and without its ".rectangle3d" ending.
    EXPECT_EQ(objects.made[42], "rectangle tv screen.png");
    EXPECT_EQ(objects.made[43], "bitmap digits.png [0123456789]");
    // The TrueType factory is given the whole source string and a size of 32, which the row itself
    // never states.
    EXPECT_EQ(objects.made[44], "text data2.dpk::Hobo.ttf::Hobo 32");
}

// Find keeps its last answer; these steps check that the kept answer goes by the name's
// characters, not by the pointer, and is dropped when an item changes.
TEST_F(MediaLibraryTest, CacheAnswersLikeAWalk) {
    library.Load(kTable, false);
    // The same name text in another buffer, then the buffer reused for another name.
    char name[32] = "Trees";
    void* first = library.Find(name, 1);
    EXPECT_EQ(first, library.Item(41).object);
    // Same buffer address, different text: an answer kept by pointer would still give item 41
    // here.
    strcpy(name, "BoardSegment");
    // BoardSegment's row starts the table, so its index 1 is item 1.
    EXPECT_EQ(library.Find(name, 1), library.Item(1).object);

    void* original = library.Item(1).object;
    int replacement = 0;
    // SetItem returns non-null on success and does not release what it replaces. The original is
    // kept so it can be put back below; Clear then releases the factory's object and not the stack
    // int.
    ASSERT_NE(library.SetItem("BoardSegment", 1, &replacement, MEDIA_NONE), nullptr);
    EXPECT_EQ(library.Find(name, 1), &replacement) << "SetItem drops the cached answer";
    EXPECT_EQ(library.Item(1).kind, MEDIA_MODEL) << "kind 9 keeps the item's kind";
    library.SetItem("BoardSegment", 1, original, MEDIA_MODEL);
    // Index 40 is one past BoardSegment's last item, so SetItem refuses it and returns null.
    EXPECT_EQ(library.SetItem("BoardSegment", 40, nullptr, MEDIA_NONE), nullptr);
}

// A group named in a row is made if it is missing. A group that already exists keeps its members
// and gets the new item after them.
TEST_F(MediaLibraryTest, GroupsAreCreatedOnDemandAndFilled) {
    int before = 7;
    void* items[] = {&before};
    // Scenery exists before Load and holds one pointer of the test's own.
    ASSERT_TRUE(CEng::CreateGroup("Scenery", items, 1));
    library.Load(kTable, false);
    std::vector<void*> seen;
    // The callback runs once per member in group order. The data pointer is passed through, and
    // the lambda ignores the third argument.
    CEng::ForEachInGroup(
        "Scenery",
        [](void* item, void* data, intptr_t) {
            static_cast<std::vector<void*>*>(data)->push_back(item);
        },
        &seen, 0);
    // The tree row lists both 2DBoard and Scenery; here the old member comes first, then item 40.
    EXPECT_EQ(seen, (std::vector<void*>{&before, library.Item(40).object}));
    seen.clear();
    CEng::ForEachInGroup(
        "3DBoard",
        [](void* item, void* data, intptr_t) {
            static_cast<std::vector<void*>*>(data)->push_back(item);
        },
        &seen, 0);
    // Each of the 40 BoardSegment items joins 3DBoard.
    EXPECT_EQ(seen.size(), 40u);
}

TEST_F(MediaLibraryTest, ClearReleasesByKind) {
    library.Load(kTable, false);
    library.Clear();
    EXPECT_EQ(library.ItemCount(), 0u);
    EXPECT_EQ(objects.released.size(), 45u) << "every object made, none for the empty row";
    // After Clear a find gives null, so no kept answer outlives the items.
    EXPECT_EQ(library.Find("Trees", 0), nullptr);
}

// A null table is refused with -1. With background loading asked for, Load returns 1 rather than
// the item count, yet every item is present when it returns.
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
    // A WAV header padded below with 16 zero bytes of samples. It is written as Tick.wav while the
    // row names Tick.audio.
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
    // Runs without a device first and then with a loopback device, so the silent case needs no
    // audio output at all.
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "with a device" : "without a device");
        // Skipping here still leaves the no-device pass already checked.
        if (device && !g_Audio.CreateLoopback(2)) {
            GTEST_SKIP() << "OpenAL loopback output unavailable";
        }
        // Each pass loads afresh and ends with Clear and Close, so the second pass sees no item or
        // device left from the first.
        library.Load(table, false);
        auto* tickSound = static_cast<CSound*>(library.Find("Tick", 0));
        ASSERT_NE(tickSound, nullptr);
        EXPECT_EQ(tickSound->GetType(), CSound::TYPE_WAV) << "the .audio source loads as .wav";
        // A sound that loaded is silent only when no device was open.
        EXPECT_EQ(tickSound->IsSilent(), !device);
        auto* thunder = static_cast<CSound*>(library.Find("Thunder", 0));
        if (device) {
            // With a device, a file that did not load leaves the item without an object.
            EXPECT_EQ(thunder, nullptr);
        } else {
            ASSERT_NE(thunder, nullptr);
            // Thunder is item 1; without a device it still carries MEDIA_SOUND and a silent object
            // whose calls do nothing.
            EXPECT_EQ(library.Item(1).kind, MEDIA_SOUND);
            EXPECT_FALSE(thunder->Play());
            EXPECT_FALSE(thunder->IsPlaying());
            EXPECT_TRUE(thunder->IsSilent());
        }
        library.Clear();
        g_Audio.Close();
    }
}

// Each typed finder answers only for its own sort of object: 2D nodes, 3D nodes (models and
// rectangles), texts or videos; for anything else it gives null.
TEST_F(MediaLibraryTest, TypedFindersGiveOnlyTheirKind) {
    const SMediaRow table[] = {
        {"Tree", "tree.png", 1, {nullptr}},
        {"Board", "segment.x", 1, {nullptr}},
        {"Screen", "tv.png.rectangle3d", 1, {nullptr}},
        {"Font", "Hobo.ttf::Hobo", 1, {nullptr}},
        {"Score", "Hobo.ttf::Hobo.text2d", 1, {nullptr}},  // a text item made as a 2D node
        {"Label", "label.text2d", 1, {nullptr}},           // no kind: ".text2d" alone is none
        {"Intro", "Blank.video", 1, {nullptr}},
        {"Thunder", "missing.audio", 1, {nullptr}},
        {"Empty", nullptr, 1, {nullptr}},
        {nullptr, nullptr, 0, {nullptr}},
    };
    library.Load(table, false);
    enum Finder { kNode2D, kNode3D, kText, kVideo };
    struct Case {
        const char* name;
        Finder finder;  // the one finder that answers; every other gives null
    };
    // A ".text2d" source after a face is made as a 2D node, so Score answers FindNode2D and not
    // FindText.
    const Case cases[] = {
        {"Tree", kNode2D}, {"Board", kNode3D}, {"Screen", kNode3D},
        {"Font", kText},   {"Score", kNode2D}, {"Intro", kVideo},
    };
    for (const Case& c : cases) {
        void* object = library.Find(c.name, 0);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(library.FindNode2D(c.name) == object, c.finder == kNode2D) << c.name;
        EXPECT_EQ(library.FindNode3D(c.name) == object, c.finder == kNode3D) << c.name;
        EXPECT_EQ(library.FindText(c.name) == object, c.finder == kText) << c.name;
        EXPECT_EQ(library.FindVideo(c.name) == object, c.finder == kVideo) << c.name;
        // FindSound returns a reference; for an item that is not a sound it is the one shared
        // SilentSound.
        EXPECT_EQ(&library.FindSound(c.name), &CMediaLibrary::SilentSound()) << c.name;
    }
    // Label has no kind, Thunder's item is a sound, Empty has no object and Nobody is no row, so
    // no typed finder accepts any of them.
    for (const char* name : {"Label", "Thunder", "Empty", "Nobody"}) {
        EXPECT_EQ(library.FindNode2D(name), nullptr) << name;
        EXPECT_EQ(library.FindNode3D(name), nullptr) << name;
        EXPECT_EQ(library.FindText(name), nullptr) << name;
        EXPECT_EQ(library.FindVideo(name), nullptr) << name;
    }
    // The typed finders also take an index, and Tree has only index 0.
    EXPECT_EQ(library.FindNode2D("Tree", 1), nullptr) << "past the last index";
    EXPECT_EQ(library.FindNode2D("Tree", -1), nullptr);
}

// FindSound returns a reference and so cannot give null. Missing names, other kinds and emptied
// items all give an object whose calls are accepted.
TEST_F(MediaLibraryTest, SoundsAreNeverNull) {
    const SMediaRow table[] = {
        {"Thunder", "missing.audio", 1, {nullptr}},  // no file, and no sound device either
        {"Tree", "tree.png", 1, {nullptr}},
        {nullptr, nullptr, 0, {nullptr}},
    };
    library.Load(table, false);
    CSound& silent = CMediaLibrary::SilentSound();
    // The shared silent sound has TYPE_NONE.
    EXPECT_EQ(silent.GetType(), CSound::TYPE_NONE);
    for (const char* name : {"Thunder", "Tree", "Nobody"}) {
        CSound& sound = library.FindSound(name);
        if (std::strcmp(name, "Thunder") == 0) {
            // Without a sound device the row keeps a sound of its own, silent.
            EXPECT_TRUE(sound.IsSilent()) << name;
        } else {
            EXPECT_EQ(&sound, &silent) << name;
        }
        // Every call is accepted and does nothing.
        sound.Play();
        sound.PlayLooped();
        EXPECT_FALSE(sound.IsPlaying()) << name;
        sound.Stop();
    }
    // A sound the game stores itself is found as it is. SetItem does not release what it
    // replaces: the row's own silent sound is the test's to delete.
    std::unique_ptr<CSound> rowSound(&library.FindSound("Thunder"));
    CSound own;
    ASSERT_NE(library.SetItem("Thunder", 0, &own, MEDIA_SOUND), nullptr);
    EXPECT_EQ(&library.FindSound("Thunder"), &own);
    // Emptying the item again keeps Clear from releasing the stack object own.
    library.SetItem("Thunder", 0, nullptr, MEDIA_SOUND);
    EXPECT_EQ(&library.FindSound("Thunder"), &silent) << "an item emptied again is silent";
}

// Once a text is stored with MEDIA_TEXT, the item answers FindText and no longer answers
// FindNode2D.
TEST_F(MediaLibraryTest, TextStoredOverAnEmptyTextNodeIsText) {
    const SMediaRow table[] = {
        {"Score", "Hobo.ttf::Hobo.text2d", 1, {nullptr}},
        {nullptr, nullptr, 0, {nullptr}},
    };
    library.Load(table, false);
    // The empty text node the factory made is kept so it can be handed back before the test ends.
    void* node = library.Find("Score", 0);
    ASSERT_NE(library.FindNode2D("Score"), nullptr);
    int text = 0;  // stands for a text object the game made
    library.SetItem("Score", 0, &text, MEDIA_TEXT);
    // The finder hands back the stored pointer as a CText* unchanged; no CText exists and nothing
    // dereferences it.
    EXPECT_EQ(library.FindText("Score"), reinterpret_cast<CText*>(&text));
    EXPECT_EQ(library.FindNode2D("Score"), nullptr);
    library.SetItem("Score", 0, node, MEDIA_TEXT);  // handed back, so Clear releases it
}

// GetCount keeps its last answer as Find does; the buffer is rewritten between calls, so only an
// answer kept by the text gives 1 and then 0.
TEST_F(MediaLibraryTest, CountCacheComparesTheNameText) {
    library.Load(kTable, false);
    char name[32] = "BoardSegment";
    EXPECT_EQ(library.GetCount(name), 40);
    strcpy(name, "Trees");
    EXPECT_EQ(library.GetCount(name), 1) << "the same buffer now holds another name";
    strcpy(name, "Nobody");
    EXPECT_EQ(library.GetCount(name), 0);
    // A literal at another address still reaches the BoardSegment count.
    EXPECT_EQ(library.GetCount("BoardSegment"), 40);
}

}  // namespace
