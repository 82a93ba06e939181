// SIMPLE SATAN played through the whole bonus: the sequence is read back from the generator's
// state as the game's set-up draws it (four different monsters, the length, the elements), so
// the tests also hold the order of the draws.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BonusFixture.h"

using namespace bonustest;

namespace {

struct SSequence {
    std::vector<int32_t> discs;
};

// The set-up's draws from the generator's current state, which is left as it was.
SSequence ReadSequence() {
    const uint32_t state = CEng::GetRandomState();
    std::array<bool, 10> taken{};
    for (int i = 0; i < 4; ++i) {
        uint32_t m = 0;
        do {
            m = CEng::Random(10);
        } while (taken[m]);
        taken[m] = true;
    }
    SSequence sequence;
    const int32_t length = static_cast<int32_t>(CEng::Random(4)) + 3;
    for (int32_t i = 0; i < length; ++i) {
        sequence.discs.push_back(static_cast<int32_t>(CEng::Random(4)));
    }
    CEng::SetRandomState(state);
    return sequence;
}

// Sets the generator to a state whose set-up draws exactly this sequence.
void ForceSequence(const std::vector<int32_t>& wanted) {
    for (uint32_t state = 1;; ++state) {
        CEng::SetRandomState(state);
        if (ReadSequence().discs == wanted) {
            return;
        }
    }
}

enum class How { Simulated, Clicked };

// Presses discs one after another: each press waits until the disc before has been accepted
// (it turned) and has come to rest, as a player waits for the flip.
class SatanPlayer {
public:
    SatanPlayer(std::vector<int32_t> presses, How how)
        : m_Presses(std::move(presses)), m_How(how) {}
    void Start(double picksFrom) { m_PicksFrom = picksFrom; }
    void Frame() {
        m_Clicker.Frame();
        if (NowSeconds() < m_PicksFrom || m_Next >= m_Presses.size()) {
            return;
        }
        const int32_t disc = m_Presses[m_Next];
        if (!m_Pressed) {
            if (m_How == How::Simulated) {
                PressPieceForPlayer(EBonusPieces::Discs, disc);
            } else {
                int32_t x = 0;
                int32_t y = 0;
                ASSERT_TRUE(PieceScreenCentre(EBonusPieces::Discs, disc, x, y));
                m_Clicker.Click(x, y);
            }
            m_Pressed = true;
            m_SawMoving = false;
        } else if (IsPieceMoving(EBonusPieces::Discs, disc)) {
            m_SawMoving = true;
        } else if (m_SawMoving) {
            ++m_Next;
            m_Pressed = false;
        }
    }

private:
    std::vector<int32_t> m_Presses;
    How m_How;
    Clicker m_Clicker;
    double m_PicksFrom = 1e9;
    size_t m_Next = 0;
    bool m_Pressed = false;
    bool m_SawMoving = false;
};

}  // namespace

TEST(SimpleSatan, MainFailureAndTimeOutPaths) {
    enum class Presses { Sequence, WrongFirst, None };
    struct SCase {
        const char* name;
        std::vector<int32_t> forced;  // empty: as the seed gives
        Presses presses;
        How how;
        bool won;
    };
    const SCase cases[] = {
        {"the sequence repeated by clicks", {}, Presses::Sequence, How::Clicked, true},
        {"2, 2, 0: disc 2 twice in a row", {2, 2, 0}, Presses::Sequence, How::Simulated, true},
        {"a wrong disc first", {}, Presses::WrongFirst, How::Simulated, false},
        {"no press until the time-out", {}, Presses::None, How::Simulated, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        BonusScene scene("satan");
        std::unique_ptr<SatanPlayer> player;
        SSequence sequence;
        const SBonusRun run = RunBonus(
            PlayState::SimpleSatan, Prepare(500), [&] { player->Frame(); }, 0,
            [&] {
                if (!c.forced.empty()) {
                    ForceSequence(c.forced);
                }
                sequence = ReadSequence();
                std::vector<int32_t> presses;
                if (c.presses == Presses::Sequence) {
                    presses = sequence.discs;
                } else if (c.presses == Presses::WrongFirst) {
                    presses = {(sequence.discs[0] + 1) % 4};
                }
                player = std::make_unique<SatanPlayer>(presses, c.how);
                // Each element shows for a second after a first second; picks follow.
                player->Start(NowSeconds() + static_cast<double>(sequence.discs.size()) + 1.2);
            });
        ASSERT_TRUE(run.entered);
        ASSERT_TRUE(run.finished);
        if (!c.forced.empty()) {
            EXPECT_EQ(sequence.discs, c.forced);
        }
        EXPECT_EQ(run.after.BonusWon != 0, c.won);
        EXPECT_EQ(run.after.State, PlayState::NumberStop);
        if (c.won) {
            EXPECT_GE(run.after.BonusPoints, 250);
            EXPECT_LE(run.after.BonusPoints, 995);
            EXPECT_EQ(run.after.BonusPoints % 5, 0);
            EXPECT_EQ(run.after.Score, 500 + run.after.BonusPoints);
            EXPECT_EQ(run.panel, "Add " + std::to_string(run.after.BonusPoints) + " points!");
        } else {
            EXPECT_EQ(run.after.BonusPoints, 0);
            EXPECT_EQ(run.after.Score, 500);
            EXPECT_EQ(run.panel, "No points!");
        }
        if (c.presses == Presses::None) {
            EXPECT_GE(run.gameSeconds, 15.0) << "the picks ran their whole time";
        }
        EXPECT_EQ(run.after.BonusGamesLeft, 1);
        EXPECT_EQ(run.after.HudHidden, 0);
        ExpectItemsBack(run);
    }
}
