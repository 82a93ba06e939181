// The engine boot: what happens before, around and after the game's entry point.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Boot.h"
#include "engine/core/Eng.h"
#include "engine/services/GameSettings.h"
#include "engine/services/Journal.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "support/GameHarness.h"

using namespace testsupport;

namespace {

// What the game's entry saw while the boot ran it.
struct SEntryRecord {
    // Boot failures are asserted by this staying 0; a normal boot runs the entry once.
    int calls = 0;
    bool markerPresent = false;
    std::string markerText;
    // Starts at -2 so an entry that never ran can't pass a check for protocol 0.
    int32_t protocol = -2;
};
SEntryRecord g_Entry;

// Samples the marker file and the attached protocol while the boot is inside the entry, so a test
// can check the state during the run. It also counts "Game Launches", which later shows whether
// the shut-down saved the journal.
void RecordingEntry() {
    ++g_Entry.calls;
    g_Entry.markerPresent = std::filesystem::exists(MarkerPath());
    g_Entry.markerText = ReadText(MarkerPath());
    g_Entry.protocol = g_PlatformCommunicationProtocols.GetProtocol();
    g_Journal.Count("Game Launches");
}

// A port of 127.0.0.1 on which nothing listens.
uint16_t ClosedPort() {
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads back
    // which one. The socket never listens and is closed at once, so a later connection to that
    // port has no peer.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// The data folder of the local platform (protocol 0) in a session's folder, known before the
// boot attaches to it.
std::string LocalDataFolder(const GameSession& session) {
    // Builds the path from the session folder alone, so a test can plant files there before Boot
    // attaches to the platform.
    return (session.Folder() / CPlatformCommunicationProtocols::kLocalVariablePath).string();
}

class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the record and routes the boot's entry call to RecordingEntry instead of the
        // game.
        g_Entry = {};
        CEng::SetGameEntry(RecordingEntry);
    }
    // Unhooks the entry so no later test calls into a record from this fixture.
    void TearDown() override { CEng::SetGameEntry(nullptr); }
};

}  // namespace

TEST_F(BootTest, APlatformThatCannotBeAttachedStopsTheBootBeforeTheMarker) {
    struct SCase {
        const char* what;
        std::vector<uint8_t> buildKeys;
        std::vector<std::pair<std::string, std::string>> userKeys;
        bool closedPort;
        const char* message;
    };
    // Cutting the block to 10 bytes drops index 10, the byte for key 11. In protocol3 that byte is
    // set to 3.
    std::vector<uint8_t> withoutKey11 = TestBuildKeys();
    withoutKey11.resize(10);
    std::vector<uint8_t> protocol3 = TestBuildKeys();
    protocol3[10] = 3;
    const SCase cases[] = {
        {"build block without key 11",
         withoutKey11,
         {},
         false,
         "[ CEng ] Failed to attach to a platform\n"},
        {"protocol 3 without a peer",
         protocol3,
         {},
         true,
         "[ CEng ] Failed to attach to a platform\n"},
        {"user key forcing protocol 3 without a peer",
         TestBuildKeys(),
         {{"PlatformCommunicationProtocols", "OPEN"}},
         true,
         "[ CEng ] Failed to attach to a platform forced by user key\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp clears the record only once per test, so each case resets it itself.
        g_Entry = {};
        SGameSessionOptions options;
        options.buildKeys = c.buildKeys;
        options.userKeys = c.userKeys;
        // Cases that need no peer pass port 0. The others get a port with nothing listening, so a
        // protocol 3 connection fails.
        options.platformPort = c.closedPort ? ClosedPort() : 0;
        GameSession session("boot-attach", options);
        CEng::Boot();
        EXPECT_EQ(g_Entry.calls, 0);
        EXPECT_TRUE(BootFailed());
        EXPECT_NE(session.ErrorLog().find(c.message), std::string::npos) << session.ErrorLog();
        EXPECT_FALSE(std::filesystem::exists(MarkerPath()));
        EXPECT_FALSE(std::filesystem::exists(session.DataFile(CJournal::kFileName)))
            << "nothing is loaded or saved without a platform";
    }
}

TEST_F(BootTest, TheMarkerExistsExactlyWhileTheGameRuns) {
    GameSession session("boot-marker");
    CEng::Boot();
    ASSERT_EQ(g_Entry.calls, 1);
    EXPECT_FALSE(BootFailed());
    EXPECT_EQ(g_Entry.protocol, 0);
    EXPECT_TRUE(g_Entry.markerPresent);
    // The marker holds the start time as day/month/year and hour:minute:second, for example
    // "7/3/2026 21:04:59".
    EXPECT_TRUE(std::regex_match(g_Entry.markerText, std::regex("[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} "
                                                                "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << "'" << g_Entry.markerText << "'";
    // Once Boot returns, the marker is gone, so it exists only while the entry runs.
    EXPECT_FALSE(std::filesystem::exists(MarkerPath()));
    // The shut-down saved the records.
    CJournal saved;
    ASSERT_TRUE(saved.LoadFrom(session.DataFile(CJournal::kFileName)) == ERecordStatus::Loaded);
    EXPECT_EQ(saved.GetEntries("Game Launches")->at(0).value, 1);
    EXPECT_TRUE(std::filesystem::exists(session.DataFile(CGameSettings::kFileName)));
}

TEST_F(BootTest, AMarkerLeftBehindIsReportedAndCountedAsAnInterruptedRun) {
    GameSession session("boot-interrupted");
    const std::string data = LocalDataFolder(session);
    std::filesystem::create_directories(data + "/output");
    // A marker left by a run that never shut down; the boot should report its text and count it.
    WriteText(data + "/output/executing", "7/3/2026 21:04:59");
    CEng::Boot();
    ASSERT_EQ(g_Entry.calls, 1);
    const std::string log = session.ErrorLog();
    EXPECT_NE(log.find("[ CEng ] The run started 7/3/2026 21:04:59 was interrupted"),
              std::string::npos)
        << log;
    CJournal saved;
    ASSERT_TRUE(saved.LoadFrom(session.DataFile(CJournal::kFileName)) == ERecordStatus::Loaded);
    EXPECT_EQ(saved.GetEntries(kInterruptedCategory)->at(0).value, 1);
    EXPECT_NE(saved.FormatText().find("Game Interrupted ( 1 )"), std::string::npos)
        << "the operator's export shows it";

    // A normal run leaves nothing to report at the next boot.
    const size_t before = session.ErrorLog().size();
    // The first boot's clean shut-down removed the marker, so this boot logs nothing new. The
    // interrupted count stays at 1.
    CEng::Boot();
    EXPECT_EQ(session.ErrorLog().size(), before);
    EXPECT_EQ(g_Journal.GetEntries(kInterruptedCategory)->at(0).value, 1);
}

TEST_F(BootTest, AnUnwritableDataFolderEndsTheBootWithoutAGame) {
    GameSession session("boot-unwritable");
    // The data folder's place is taken by a file: nothing can be written under it (the tests
    // may run as root, for whom permissions do not count).
    WriteText(LocalDataFolder(session), "not a folder");
    std::string echoed;
    // Collects the boot's console lines. The echo is cleared right after Boot, before the captured
    // string goes out of scope.
    CEng::SetConsoleEcho([&echoed](const char* line) { echoed += line; });
    CEng::Boot();
    CEng::SetConsoleEcho(nullptr);
    EXPECT_EQ(g_Entry.calls, 0);
    EXPECT_TRUE(BootFailed());
    EXPECT_NE(echoed.find("[ CEng ] Cannot write to the data folder"), std::string::npos) << echoed;
}
