// CPlatformCommunicationProtocols: connecting, the local protocol 0, the shell object (2) and the
// vendor library (4). The TCP text protocols are in PlatformTextProtocols.cpp.
#include "engine/services/PlatformCommunicationProtocols.h"

#include "engine/services/GameSettings.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/core/Eng.h"
#include "engine/core/EngineClock.h"
#include "engine/core/Globals.h"
#include "engine/core/Settings.h"

// The engine's instance, built by the default constructor: it takes build key "11" into account
// and hands its variable path to the engine on its first Connect.
CPlatformCommunicationProtocols g_PlatformCommunicationProtocols;

namespace {

// Dispatch numbers of the shell's automation object.
constexpr int32_t kShellAddBank = 1;
constexpr int32_t kShellGetBank = 14;
constexpr int32_t kShellGetCredit = 15;
constexpr int32_t kShellGetStake = 20;
constexpr int32_t kShellUseCredit = 31;
constexpr int32_t kShellUseCreditFromBank = 32;
constexpr int32_t kShellStakeNotFound = 39;
constexpr int32_t kShellTransferBankToCredit = 43;
// ConnectShell tries stake indexes 0 to 8 and keeps the first one whose stake equals the price of
// play.
constexpr int32_t kShellStakeCount = 9;
// The shell serves a stake from the bank only from a whole pound upwards.
constexpr int32_t kShellBankMinimum = 100;

// Becomes the data folder name only once a shell connect has found its stake.
constexpr const char* kShellVariablePath = "~system";

// A value below 0 or above kMoneyLimit becomes 0 rather than being clipped to the limit: 10000
// reads as 0, while 9999 stays 9999.
int32_t ClampMoney(int64_t value) {
    return value < 0 || value > CPlatformCommunicationProtocols::kMoneyLimit
               ? 0
               : static_cast<int32_t>(value);
}

// The local platform's add: an amount that would leave 0..kMoneyLimit is refused and reported,
// and `money` stays as it was (the money is not lost: the caller keeps it owed).
bool AddLocalMoney(int32_t& money, int32_t amount, const char* what) {
    // Summed in 64 bits so the range check sees the true total. For example, 9000 + 1500 = 10500
    // is above 9999 and refused, while 9000 + 999 = 9999 is taken.
    const int64_t sum = static_cast<int64_t>(money) + amount;
    if (sum < 0 || sum > CPlatformCommunicationProtocols::kMoneyLimit) {
        CEng::ReportError(CPlatformCommunicationProtocols::kModule,
                          "Adding %d to %s of %d would leave 0..%d: refused", amount, what, money,
                          CPlatformCommunicationProtocols::kMoneyLimit);
        return false;
    }
    // The cast is exact: the check above has kept the sum within 0..kMoneyLimit.
    money = static_cast<int32_t>(sum);
    return true;
}

}  // namespace

CPlatformCommunicationProtocols::CPlatformCommunicationProtocols() {
    // Only addresses of other globals are taken here: they may not be built yet.
    m_Options.settings = &g_Settings;
    // With this set, the first Connect registers the variable path with the engine.
    m_Options.registerWithEngine = true;
}

// Options leaves registerWithEngine false, so a link built here leaves the engine's data folder
// alone unless the caller asks.
CPlatformCommunicationProtocols::CPlatformCommunicationProtocols(Options options)
    : m_Options(std::move(options)) {}

// Closes the link without Disconnect: no goodbye is sent and protocol 2's odd pence are not moved
// here.
CPlatformCommunicationProtocols::~CPlatformCommunicationProtocols() {
    m_Socket.Close();
    m_Shell.Release();
    m_Vendor.Unload();
}

void CPlatformCommunicationProtocols::SetPriceOfPlaySource(std::function<int32_t()> source) {
    m_PriceOfPlay = std::move(source);
}

void CPlatformCommunicationProtocols::RegisterVariablePath() {
    // The engine holds a shared copy of the path, not this object: it may still ask for its data
    // folder after the link is gone (Save.dat at exit), whatever the order of destruction.
    if (!m_PublishedPath) {
        // Made only once. Later calls reuse the same shared string, so SetVariablePath keeps
        // updating what the engine reads.
        m_PublishedPath = std::make_shared<std::string>(m_VariablePath);
    }
    // The lambda holds its own reference to the string, so it stays valid after this object is
    // destroyed.
    CEng::SetVariablePathProvider([path = m_PublishedPath] { return *path; });
}

void CPlatformCommunicationProtocols::SetVariablePath(const char* path) {
    // snprintf cuts a path longer than kPathSize - 1 characters and always ends it with a
    // terminator.
    snprintf(m_VariablePath, sizeof m_VariablePath, "%s", path);
    // Before registration only the local buffer changes; after it, the engine's copy follows every
    // change.
    if (m_PublishedPath) {
        *m_PublishedPath = m_VariablePath;
    }
}

void CPlatformCommunicationProtocols::RequestQuit() {
    if (m_Options.requestQuit) {
        m_Options.requestQuit();
    } else {
        CEng::RequestQuit(1);
    }
}

// Runs at the start of every poll that asks the platform and of every add and use. LastExchange,
// LastAddRefused, ReportedCredit and ReportedBank then describe only the latest operation.
void CPlatformCommunicationProtocols::BeginOperation() {
    m_LastExchange = Exchange::None;
    m_LocalAddRefused = false;
    m_ReportedCredit.reset();
    m_ReportedBank.reset();
}

void CPlatformCommunicationProtocols::TakeCredit(int32_t value) {
    m_Credit = value;
    m_ReportedCredit = value;
}

void CPlatformCommunicationProtocols::TakeBank(int32_t value) {
    m_Bank = value;
    m_ReportedBank = value;
}

// Example across a wrap: refreshTime 0x00000100 and tick 0xFFFFFF80 differ by 0x180 = 384, which
// is positive, so the cache is fresh. At the refresh time itself the difference is 0, so the cache
// is stale.
bool CPlatformCommunicationProtocols::CacheIsFresh(uint32_t refreshTime) const {
    // Tick counts wrap: compare by signed difference.
    return static_cast<int32_t>(refreshTime - EngineClock::TickCount()) > 0;
}

std::string CPlatformCommunicationProtocols::LibraryPath(const std::string& given,
                                                         const char* key) const {
    // An explicit path wins. Otherwise the User.ini value under `key` is used, or an empty string
    // when there is neither the key nor a settings store.
    if (!given.empty() || m_Options.settings == nullptr) {
        return given;
    }
    const char* value = m_Options.settings->FindText(key, SETTING_USER);
    return value != nullptr ? std::string(value) : std::string();
}

bool CPlatformCommunicationProtocols::Connect(int32_t protocol) {
    // The old link is ended first, so a TCP goodbye or protocol 2's pence transfer happens before
    // the new link opens.
    Disconnect();
    if (m_Options.registerWithEngine && !m_PublishedPath) {
        RegisterVariablePath();
    }
    if (m_Options.settings != nullptr && m_Options.useBuildKey) {
        const uint8_t* key = m_Options.settings->Find("11", SETTING_BUILD);
        // Only key values 1 to 6 replace the argument, so the key can never select protocol 0.
        if (key != nullptr && key[0] >= 1 && key[0] <= 6) {
            protocol = key[0];
        }
    }

    // Stays kNoProtocol until a link succeeds. After a failed Connect every call takes the default
    // case and works on the cached numbers only.
    m_Protocol = kNoProtocol;
    bool connected = false;
    switch (protocol) {
        case 0:
            SetVariablePath(kLocalVariablePath);
            connected = true;
            break;
        case 1:
        case 3:
            connected = ConnectSocket(m_Options.port != 0 ? m_Options.port : kTextPort);
            break;
        case 5:
            connected = ConnectSocket(m_Options.port != 0 ? m_Options.port : kWordPort);
            break;
        case 2:
            connected = ConnectShell();
            break;
        case 4:
            connected = ConnectVendor();
            break;
        default:
            break;
    }
    if (!connected) {
        return false;
    }
    m_Protocol = protocol;
    // The first poll on a new link asks the platform.
    m_CreditRefreshTime = m_BankRefreshTime = EngineClock::TickCount();
    if (protocol == 5) {
        // The shell says whether it wants the mouse cursor shown; no answer is no failure.
        if (Transact("SHOW_CURSOR\r\n") == Exchange::SendFailed) {
            m_Socket.Close();
            m_Protocol = kNoProtocol;
            return false;
        }
        // Only the first three characters of the answer are compared.
        if (strncmp(m_Receive, "YES", 3) == 0 && m_Options.showCursor) {
            m_Options.showCursor();
        }
    }
    return true;
}

void CPlatformCommunicationProtocols::Disconnect() {
    // m_Protocol is left as it was; Connect sets it afresh after calling this.
    switch (m_Protocol) {
        case 1:
        case 3:
        case 5:
            if (m_Socket.IsOpen()) {
                const char* goodbye = m_Protocol == 1   ? "TERM|0|0|0|0|\r\n"
                                      : m_Protocol == 3 ? "TERM\r\n"
                                                        : "GAME_EXIT\r\n";
                snprintf(m_Command, sizeof m_Command, "%s", goodbye);
                // The goodbye is sent without waiting for an answer, and the socket is closed
                // straight away.
                m_Socket.Send(m_Command, strlen(m_Command));
                m_Socket.Close();
            }
            break;
        case 2: {
            if (!m_Shell.IsAttached()) {
                break;
            }
            // The shell pays out whole pounds only: odd pence left in the bank would be lost
            // to the player, so they go back to credit.
            const int32_t pence = GetBank(false) % 100;
            if (pence != 0) {
                const auto moved = m_Shell.Invoke(kShellTransferBankToCredit, {pence});
                // A result of 0 counts as failure here, as in UseCreditShell. The cache changes
                // only when the shell reports success.
                if (!moved || *moved == 0) {
                    CEng::ReportError(kModule, "Failed to transfer bank to credit on exit");
                } else {
                    m_Bank -= pence;
                    m_Credit += pence;
                }
            }
            break;
        }
        default:
            break;
    }
}

int32_t CPlatformCommunicationProtocols::GetCredit(bool refresh) {
    // Protocol 0 never uses the cache: its credit is the money itself.
    if (m_Protocol != 0 && !refresh && CacheIsFresh(m_CreditRefreshTime)) {
        return m_Credit;
    }
    BeginOperation();
    switch (m_Protocol) {
        case 0:
            m_ReportedCredit = m_Credit;
            break;
        case 1:
        case 3:
        case 5:
            GetCreditText();
            break;
        case 2:
            if (const auto value = m_Shell.Invoke(kShellGetCredit, {})) {
                TakeCredit(*value);
            }
            break;
        case 4:
            // A value is taken only if the shell-gone event has not been raised; ShellGone also
            // raises the quit request.
            if (const auto value = m_Vendor.GetCredit(); value && !ShellGone()) {
                TakeCredit(*value);
            }
            break;
        default:
            break;
    }
    // Set even when the platform gave nothing, so for the next second a poll answers with the
    // unchanged cached value.
    m_CreditRefreshTime = EngineClock::TickCount() + kCacheMilliseconds;
    return m_Credit;
}

int32_t CPlatformCommunicationProtocols::GetBank(bool refresh) {
    if (m_Protocol != 0 && !refresh && CacheIsFresh(m_BankRefreshTime)) {
        return m_Bank;
    }
    BeginOperation();
    switch (m_Protocol) {
        case 0:
            m_ReportedBank = m_Bank;
            break;
        case 1:
        case 3:
        case 5:
            GetBankText();
            break;
        case 2:
            if (const auto value = m_Shell.Invoke(kShellGetBank, {})) {
                TakeBank(*value);
            }
            break;
        case 4:
            if (const auto value = m_Vendor.GetBank(); value && !ShellGone()) {
                TakeBank(*value);
            }
            break;
        default:
            break;
    }
    // A bank outside 0..kMoneyLimit, from the platform or the cache, reads as 0 from here on,
    // while ReportedBank keeps the platform's own number.
    m_Bank = ClampMoney(m_Bank);
    m_BankRefreshTime = EngineClock::TickCount() + kCacheMilliseconds;
    return m_Bank;
}

int32_t CPlatformCommunicationProtocols::AddCredit(int32_t amount) {
    BeginOperation();
    if (m_Protocol == 0) {
        // LastAddRefused reports this refusal. Protocols other than 0 and 3 reach only the clamp
        // below.
        m_LocalAddRefused = !AddLocalMoney(m_Credit, amount, "the credit");
        m_ReportedCredit = m_Credit;
    } else if (m_Protocol == 3) {
        AddCreditText(amount);
    }
    m_Credit = ClampMoney(m_Credit);
    return m_Credit;
}

int32_t CPlatformCommunicationProtocols::AddBank(int32_t amount) {
    BeginOperation();
    switch (m_Protocol) {
        case 0:
            m_LocalAddRefused = !AddLocalMoney(m_Bank, amount, "the bank");
            m_ReportedBank = m_Bank;
            break;
        case 1:
        case 3:
        case 5:
            AddBankText(amount);
            break;
        case 2:
            // The shell's answer is not looked at: for this protocol the link cannot tell whether
            // the add was carried out.
            m_Shell.Invoke(kShellAddBank, {amount});
            break;
        case 4: {
            const auto result = m_Vendor.AddBank(amount);
            // The vendor library signals success with 0, the opposite of the shell object's
            // convention.
            if (!result || *result != 0) {
                CEng::ReportError(kModule, "Failed to add to bank");
            }
            // Called only for its quit request when the shell has gone; its result is not needed
            // here.
            ShellGone();
            break;
        }
        default:
            break;
    }
    m_Bank = ClampMoney(m_Bank);
    return m_Bank;
}

bool CPlatformCommunicationProtocols::UseCredit(int32_t amount) {
    BeginOperation();
    if (amount < 0) {
        // A negative use would pay the player: never sent to the platform.
        CEng::ReportError(kModule, "Invalid use credit amount (%d)", amount);
        return false;
    }
    // Checked in 64 bits against the cached credit and bank, before any platform is asked. For
    // protocol 0 these are the money itself.
    if (static_cast<int64_t>(m_Credit) + m_Bank < amount) {
        return false;
    }
    switch (m_Protocol) {
        case 0:
            return UseCreditLocal(amount);
        case 1:
        case 3:
        case 5:
            return UseCreditText(amount);
        case 2:
            return UseCreditShell(amount);
        case 4:
            return UseCreditVendor(amount);
        default:
            return false;
    }
}

// The caller has checked credit + bank >= amount. Example with credit 30, bank 500, amount 150:
// rounded is 200, so the bank goes to 300 and credit to 80. With a bank of 170, 200 is too much,
// so the bank goes to 20. With credit 30, bank 100 and amount 120, credit ends at 10 and the bank
// at 0.
bool CPlatformCommunicationProtocols::UseCreditLocal(int32_t amount) {
    if (m_Credit >= amount) {
        m_Credit -= amount;
    } else if (m_Bank >= amount) {
        // Played from the bank: take whole pounds when the bank has them and give the change
        // to credit.
        const int32_t rounded = (amount + 99) / 100 * 100;
        if (m_Bank >= rounded) {
            m_Bank -= rounded;
            m_Credit += rounded - amount;
        } else {
            m_Bank -= amount;
        }
    } else {
        m_Credit = m_Credit + m_Bank - amount;
        m_Bank = 0;
    }
    return true;
}

// --- Protocol 2: the shell's automation object -----------------------------------------------

bool CPlatformCommunicationProtocols::ConnectShell() {
    switch (m_Shell.Attach(LibraryPath(m_Options.shellLibrary, kShellLibraryKey))) {
        case CShellAdapter::AttachResult::Attached:
            break;
        case CShellAdapter::AttachResult::NoInterface:
            CEng::ReportError(kModule, "Failed to create interface");
            return false;
        case CShellAdapter::AttachResult::NoActiveObject:
            CEng::ReportError(kModule, "Failed to gain active object");
            return false;
        case CShellAdapter::AttachResult::NoDispatch:
            CEng::ReportError(kModule, "Failed to create dispatch server");
            return false;
    }
    // The stake is matched against this price, so a wrong price source makes the connect fail.
    const int32_t price = m_PriceOfPlay ? m_PriceOfPlay() : g_GameSettings.GetPriceOfPlay(0);
    for (int32_t i = 0; i < kShellStakeCount; ++i) {
        const auto stake = m_Shell.Invoke(kShellGetStake, {i});
        if (stake && *stake == price) {
            m_StakeIndex = i;
            SetVariablePath(kShellVariablePath);
            return true;
        }
    }
    CEng::ReportError(kModule, "Unable to find correct Stake Index");
    // The shell is told no stake matched and then released, so Disconnect later finds it not
    // attached and moves nothing.
    m_Shell.Invoke(kShellStakeNotFound, {});
    m_Shell.Release();
    return false;
}

// Tries credit alone, then the bank alone (only from a whole pound), then both together. Example:
// credit 50, bank 80, amount 100 takes the third path, moving bank to credit and then using
// credit.
bool CPlatformCommunicationProtocols::UseCreditShell(int32_t amount) {
    const int32_t bank = GetBank(false);
    const int32_t credit = GetCredit(false);
    auto succeeded = [](std::optional<int32_t> result) { return result && *result != 0; };
    if (credit >= amount) {
        if (!succeeded(m_Shell.Invoke(kShellUseCredit, {m_StakeIndex}))) {
            CEng::ReportError(kModule, "Failed UseCreditEx from credit");
            return false;
        }
        return true;
    }
    if (bank >= kShellBankMinimum && bank >= amount) {
        if (!succeeded(m_Shell.Invoke(kShellUseCreditFromBank, {m_StakeIndex}))) {
            CEng::ReportError(kModule, "Failed UseCreditFromBankEx from bank");
            return false;
        }
        return true;
    }
    if (static_cast<int64_t>(credit) + bank >= amount) {
        // Amount 0: the shell moves what the stake needs.
        m_Shell.Invoke(kShellTransferBankToCredit, {0});
        if (!succeeded(m_Shell.Invoke(kShellUseCredit, {m_StakeIndex}))) {
            CEng::ReportError(kModule, "Failed UseCreditEx from credit & bank");
            return false;
        }
        return true;
    }
    return false;
}

// --- Protocol 4: the vendor library -----------------------------------------------------------

bool CPlatformCommunicationProtocols::ConnectVendor() {
    // The library is loaded once and reused by later connects.
    if (!m_Vendor.IsLoaded()) {
        m_Vendor.Load(LibraryPath(m_Options.vendorLibrary, kVendorLibraryKey));
    }
    // Cleared first, so a failed connect leaves an empty variable path.
    SetVariablePath("");
    char path[CVendorLibrary::kPathSize];
    const bool havePath = m_Vendor.GetVariablePath(path);
    const auto event = m_Vendor.GetEvent();
    if (m_Vendor.IsComplete() && havePath && event && *event != CVendorLibrary::kShellGoneEvent &&
        path[0] != '\0') {
        SetVariablePath(path);
        return true;
    }
    CEng::ReportError(kModule, "Failed to connect to shell");
    // Unlike the other protocols, a failed vendor connect also asks the engine to quit.
    RequestQuit();
    return false;
}

bool CPlatformCommunicationProtocols::ShellGone() {
    const auto event = m_Vendor.GetEvent();
    if (event && *event == CVendorLibrary::kShellGoneEvent) {
        RequestQuit();
        return true;
    }
    return false;
}

bool CPlatformCommunicationProtocols::UseCreditVendor(int32_t amount) {
    const auto result = m_Vendor.UseCredit(amount);
    // Once the shell has gone, the library's result is ignored and the use counts as failed;
    // otherwise success is a result of 0.
    if (ShellGone()) {
        return false;
    }
    return result && *result == 0;
}
