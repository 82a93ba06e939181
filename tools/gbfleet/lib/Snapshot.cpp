/*
 * Converts a cabinet's snapshot between the SSnapshot struct and JSON text. ToJson writes every
 * field, but adds "pending_stake" only when a stake state is set and "questions" only when that
 * optional list is present, and it replaces bytes that are not UTF-8. FromJson caps the body size
 * and parses without exceptions. It then reads each field through CFields readers that all share
 * one error string, so the first fault anywhere is kept and every later read returns zero or
 * empty. If any fault is recorded, FromJson returns no snapshot, and the error names where the
 * fault was found.
 */
#include "tools/gbfleet/lib/Snapshot.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace fleet {

using nlohmann::json;

namespace {

// A quarter of the int64 maximum, so a sum of up to four counts cannot overflow: the four answer
// counts checked in FromJson add to at most 4 × (max/4), which is at most max.
constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max() / 4;
// The only prize states FromJson accepts; any other state text faults the snapshot.
const char* const kOwedStates[] = {"owed", "unconfirmed", "sending", "resending", "decided"};

// Reads fields of one JSON object, remembering the first fault.
class CFields {
public:
    // The error string is held by reference and shared by every CFields in one parse, so nested
    // readers (a handle, an owed prize) report into the same message, and a fault in one stops
    // reads in all. A value that is not an object faults at once, so every read on it returns
    // nothing.
    CFields(const json& object, std::string where, std::string& error)
        : m_Object(object), m_Where(std::move(where)), m_Error(error) {
        if (!m_Object.is_object()) {
            Fail("is not an object");
        }
    }
    bool Ok() const { return m_Error.empty(); }
    // Only the first fault is kept, so the message points at the earliest problem, e.g. "a handle
    // has no \"name\"".
    void Fail(const std::string& why) {
        if (m_Error.empty()) {
            m_Error = m_Where + " " + why;
        }
    }
    // A JSON null counts as absent, so an optional field may be sent as null; once any fault is
    // recorded this returns nullptr without looking.
    const json* Find(const char* key, bool required) {
        if (!Ok()) {
            return nullptr;
        }
        const auto it = m_Object.find(key);
        if (it == m_Object.end() || it->is_null()) {
            if (required) {
                Fail(std::string("has no \"") + key + "\"");
            }
            return nullptr;
        }
        return &*it;
    }
    // Returns 0 both for a missing optional field and after any fault, so a zero means nothing
    // until Ok has been checked.
    int64_t Int(const char* key, int64_t low, int64_t high, bool required = true) {
        const json* value = Find(key, required);
        if (value == nullptr) {
            return 0;
        }
        if (!value->is_number_integer()) {
            Fail(std::string("\"") + key + "\" is not a whole number");
            return 0;
        }
        // An unsigned JSON number above high is refused here, compared as uint64_t, before it is
        // ever read as int64_t; e.g. 2^63 fails this test instead of being converted.
        if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(high)) {
            Fail(std::string("\"") + key + "\" is out of range");
            return 0;
        }
        const int64_t number = value->get<int64_t>();
        if (number < low || number > high) {
            Fail(std::string("\"") + key + "\" is out of range");
            return 0;
        }
        return number;
    }
    std::string Text(const char* key, size_t maxLength, bool required = true) {
        const json* value = Find(key, required);
        if (value == nullptr) {
            return {};
        }
        if (!value->is_string()) {
            Fail(std::string("\"") + key + "\" is not text");
            return {};
        }
        std::string text = value->get<std::string>();
        if (text.size() > maxLength) {
            Fail(std::string("\"") + key + "\" is too long");
            return {};
        }
        if (text.find('\0') != std::string::npos) {
            Fail(std::string("\"") + key + "\" holds a NUL");
            return {};
        }
        return text;
    }
    const json* Array(const char* key, size_t maxItems, bool required = true) {
        const json* value = Find(key, required);
        if (value == nullptr) {
            return nullptr;
        }
        if (!value->is_array()) {
            Fail(std::string("\"") + key + "\" is not a list");
            return nullptr;
        }
        // The item cap is checked before any item is read, so an oversized list is refused without
        // parsing its entries.
        if (value->size() > maxItems) {
            Fail(std::string("\"") + key + "\" has too many items");
            return nullptr;
        }
        return value;
    }

private:
    const json& m_Object;
    std::string m_Where;
    std::string& m_Error;
};

}  // namespace

// std::string == const char* compares the text, not pointers. E.g. prizes of 5 "owed", 3 "sending"
// and 2 "owed" give 7 for "owed".
int64_t SSnapshot::OwedCash(const char* state) const {
    int64_t total = 0;
    for (const SOwedPrize& prize : owed) {
        total += prize.state == state ? prize.amount : 0;
    }
    return total;
}

// With the same three prizes, "owed" counts 2.
int32_t SSnapshot::OwedCount(const char* state) const {
    int32_t count = 0;
    for (const SOwedPrize& prize : owed) {
        count += prize.state == state ? 1 : 0;
    }
    return count;
}

// The first handle with the name wins; an unknown name gives 0, the same as a handle whose value
// is 0.
int64_t SSnapshot::Handle(const char* name) const {
    for (const SHandle& handle : handles) {
        if (handle.name == name) {
            return handle.value;
        }
    }
    return 0;
}

// Accepts 1 to kMaxIdLength ASCII letters, digits, '-', '_' or '.'; "cab-01.a" passes, while "cab
// 01" fails on the space.
bool ValidCabinetId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Writes the same keys that FromJson reads.
std::string ToJson(const SSnapshot& s) {
    json out = {{"cabinet", s.cabinet},
                {"sequence", s.sequence},
                {"time", s.time},
                {"games", s.games},
                {"cash_in", s.cashIn},
                {"cash_out", s.cashOut},
                {"interrupted", s.interrupted},
                {"unconfirmed_stakes", s.unconfirmedStakes},
                {"unconfirmed_stake_cash", s.unconfirmedStakeCash},
                {"level", s.level},
                {"payout_setting", s.payoutSetting}};
    json handles = json::array();
    for (const SHandle& h : s.handles) {
        handles.push_back({{"name", h.name}, {"value", h.value}, {"level", h.level}});
    }
    out["handles"] = handles;
    json owed = json::array();
    for (const SOwedPrize& p : s.owed) {
        owed.push_back({{"id", p.id},
                        {"amount", p.amount},
                        {"game", p.game},
                        {"time", p.time},
                        {"state", p.state}});
    }
    out["owed"] = owed;
    // An empty state means no pending stake, so the object is left out and FromJson reads it back
    // as absent.
    if (!s.pendingStake.empty()) {
        out["pending_stake"] = {{"state", s.pendingStake}, {"price", s.pendingStakePrice}};
    }
    json scores = json::array();
    for (const SHighScore& h : s.highScores) {
        scores.push_back({{"name", h.name}, {"score", h.score}});
    }
    out["high_scores"] = scores;
    out["errors"] = s.errors;
    // An absent list stays absent, while an empty one is written as [] and so reads back as
    // present and empty.
    if (s.questions) {
        json questions = json::array();
        for (const SQuestionCount& q : *s.questions) {
            questions.push_back({{"id", q.id},
                                 {"difficulty", q.difficulty},
                                 {"asked", q.asked},
                                 {"right", q.right},
                                 {"wrong", q.wrong},
                                 {"timed_out", q.timedOut},
                                 {"passed", q.passed},
                                 {"removed", q.removed}});
        }
        out["questions"] = questions;
    }
    // Text from the cabinet's records may hold bytes that are not UTF-8: replace them rather
    // than refuse the whole snapshot.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<SSnapshot> FromJson(const std::string& text, std::string& error) {
    error.clear();
    if (text.size() > kMaxBodyBytes) {
        error = "snapshot too large";
        return std::nullopt;
    }
    // With exceptions off, bad JSON comes back as a discarded value rather than throwing.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    SSnapshot s;
    CFields f(root, "snapshot", error);
    s.cabinet = f.Text("cabinet", kMaxIdLength);
    // Checked only when the read succeeded, so a missing cabinet keeps its "has no" message.
    if (f.Ok() && !ValidCabinetId(s.cabinet)) {
        f.Fail("has an invalid cabinet id");
    }
    s.sequence = f.Int("sequence", 1, kMaxCount);
    s.time = f.Int("time", 0, int64_t{1} << 40);
    s.games = f.Int("games", 0, kMaxCount);
    s.cashIn = f.Int("cash_in", 0, kMaxCount);
    s.cashOut = f.Int("cash_out", 0, kMaxCount);
    s.interrupted = f.Int("interrupted", 0, kMaxCount);
    s.unconfirmedStakes = f.Int("unconfirmed_stakes", 0, kMaxCount);
    s.unconfirmedStakeCash = f.Int("unconfirmed_stake_cash", 0, kMaxCount);
    // The 0..1000 range fits in int32_t, so the cast keeps the value.
    s.level = static_cast<int32_t>(f.Int("level", 0, 1000));
    s.payoutSetting = f.Int("payout_setting", 0, 100000, false);
    if (const json* list = f.Array("handles", kMaxHandles)) {
        for (const json& item : *list) {
            CFields h(item, "a handle", error);
            // Braced initialisers run left to right, so a bad name is reported before a bad value.
            // Faulty items are still pushed with zeroed fields, but the final error check discards
            // the whole snapshot.
            s.handles.push_back({h.Text("name", kMaxNameLength),
                                 h.Int("value", -kMaxCount, kMaxCount),
                                 static_cast<int32_t>(h.Int("level", 0, 1000))});
        }
    }
    if (const json* list = f.Array("owed", kMaxOwed)) {
        for (const json& item : *list) {
            CFields p(item, "an owed prize", error);
            SOwedPrize prize;
            prize.id = static_cast<int32_t>(p.Int("id", 0, INT32_MAX));
            prize.amount = p.Int("amount", 0, kMaxCount);
            prize.game = static_cast<int32_t>(p.Int("game", 0, INT32_MAX));
            prize.time = p.Int("time", 0, int64_t{1} << 40);
            prize.state = p.Text("state", 16);
            bool known = false;
            // A linear scan over the known states; only text that exactly equals one of them is
            // accepted.
            for (const char* state : kOwedStates) {
                known = known || prize.state == state;
            }
            if (p.Ok() && !known) {
                p.Fail("has an unknown state");
            }
            s.owed.push_back(prize);
        }
    }
    // Optional. When present it must be an object whose state is "charging" or "charged", states
    // separate from those of owed prizes.
    if (const json* stake = f.Find("pending_stake", false)) {
        CFields p(*stake, "the pending stake", error);
        s.pendingStake = p.Text("state", 16);
        s.pendingStakePrice = p.Int("price", 0, kMaxCount);
        if (p.Ok() && s.pendingStake != "charging" && s.pendingStake != "charged") {
            p.Fail("has an unknown state");
        }
    }
    if (const json* list = f.Array("high_scores", kMaxHighScores)) {
        for (const json& item : *list) {
            CFields h(item, "a high score", error);
            s.highScores.push_back(
                {h.Text("name", kMaxNameLength), h.Int("score", -kMaxCount, kMaxCount)});
        }
    }
    if (const json* list = f.Array("errors", kMaxErrorLines)) {
        for (const json& item : *list) {
            // Error lines are plain strings, so they are checked inline; the first bad line faults
            // and ends the loop.
            if (!item.is_string() || item.get<std::string>().size() > kMaxErrorLineLength) {
                f.Fail("has an error line that is not text or is too long");
                break;
            }
            s.errors.push_back(item.get<std::string>());
        }
    }
    // Any "questions" list, even [], sets s.questions, so ToJson writes the list back.
    if (const json* list = f.Array("questions", kMaxQuestions, false)) {
        s.questions.emplace();
        for (const json& item : *list) {
            CFields q(item, "a question count", error);
            SQuestionCount count;
            count.id = q.Text("id", kMaxNameLength);
            count.difficulty = static_cast<int32_t>(q.Int("difficulty", 0, 100, false));
            count.asked = q.Int("asked", 0, kMaxCount);
            count.right = q.Int("right", 0, kMaxCount);
            count.wrong = q.Int("wrong", 0, kMaxCount, false);
            count.timedOut = q.Int("timed_out", 0, kMaxCount, false);
            count.passed = q.Int("passed", 0, kMaxCount, false);
            count.removed = q.Int("removed", 0, kMaxCount, false);
            // Omitted optional counts read as 0. E.g. asked 10, right 6, wrong 3, timed_out 2
            // gives 11 > 10 and fails.
            if (q.Ok() && count.right + count.wrong + count.timedOut + count.passed > count.asked) {
                q.Fail("counts more answers than times asked");
            }
            s.questions->push_back(count);
        }
    }
    // One check covers every reader, because all of them wrote into this error string.
    if (!error.empty()) {
        return std::nullopt;
    }
    return s;
}

}  // namespace fleet
