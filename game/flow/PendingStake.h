// The price of a game, charged so that a stop at any moment leaves it recorded exactly once.
//
// A small record ("PendingStake.dat" in the data folder) is written before the platform is asked
// to take the price, marked when the platform has taken it, and removed once the journal and the
// payout handles carry the stake. The next run settles whatever a stop left:
//   Charging  the platform's answer never came back to the game: it may or may not have taken
//             the money. Not guessed: counted for the operator under "Stake Charges"
//             ("Unconfirmed Count", "Unconfirmed Cash") and reported.
//   Charged   the platform took the money: the stake's journal lines and handle charge are
//             written now, each unless the saved files already hold it.
// The record holds what the saved journal and handles were just before the charge, which tells
// whether a stop came before or after each of their saves: nothing is counted twice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/RecordBytes.h"

class CGameSettings;
class CJournal;
class CPlatformCommunicationProtocols;

enum class EStakeState : int32_t { Charging = 0, Charged = 1 };

struct SPendingStake {
    EStakeState state = EStakeState::Charging;
    int32_t price = 0;  // pence
    int32_t level = 0;  // the payout level of "Main" before the charge
    // The saved records just before the charge: the journal's "Total Game Plays" and "Stake
    // Charges" "Unconfirmed Count", and a digest of every payout handle's value.
    int32_t playsBefore = 0;
    int32_t unconfirmedBefore = 0;
    uint64_t handlesBefore = 0;
};

inline constexpr const char* kPendingStakeFileName = "PendingStake.dat";
inline constexpr const char* kStakeCategory = "Stake Charges";

// The moments of a charge at which tests stop the program.
enum class EStakePoint {
    Written,       // the record is on disk, the platform not yet asked
    Taken,         // the platform has taken the price; the record does not say so yet
    Marked,        // the record says Charged
    JournalSaved,  // the main cycle has saved the journal, not yet the handles
    Recorded,      // both saved, the record not yet removed
};
void SetStakePointHook(std::function<void(EStakePoint)> hook);
void ReachStakePoint(EStakePoint point);

// Reads and writes the record in `folder`; an absent or unreadable record is none (a damaged one
// is reported and kept aside).
std::optional<SPendingStake> ReadPendingStake(const std::string& folder);
// Reads a file image without touching any file or reporting anything: for tools.
ERecordStatus DecodePendingStake(const std::vector<uint8_t>& bytes, SPendingStake& stake);
bool WritePendingStake(const std::string& folder, const SPendingStake& stake);
void RemovePendingStake(const std::string& folder);

// A digest of every payout handle's value, as saved.
uint64_t HandlesDigest(const CGameSettings& settings);

// Buys a game: the record first (with the journal and settings saved, so that what is on disk is
// what the record describes), then the platform's UseCredit, then the mark. False when the
// price was not taken, and when the record could not be written (nothing is charged then).
bool ChargeForGame(CPlatformCommunicationProtocols& platform, int32_t price);

// Writes the stake's journal lines and handle charge (the main cycle's accounting of a bought
// game) to the engine's journal and settings, saved, and removes the record.
void RecordStake(int32_t price, int32_t level);

// What the last run left in `folder`, settled into `journal` and `settings` (which hold the
// saved files of that folder) and saved there; the record is removed. Returns what was found.
std::optional<SPendingStake> SettlePendingStake(const std::string& folder, CJournal& journal,
                                                CGameSettings& settings);
// The same on the engine's data folder, journal and settings (at the start of the main cycle).
void SettlePendingStakeNow();
