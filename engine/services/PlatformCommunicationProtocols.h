// CPlatformCommunicationProtocols: the game's one link to the cabinet's money platform.
//
// The cabinet's money (credit inserted, bank won) is held by the operator's shell; the game only
// asks it. The link speaks one of six protocols, picked when it connects:
//   0  none: credit and bank are kept here (a machine without a platform)
//   1  TCP to 127.0.0.1:6667, "NAME|p1|p2|p3|p4|" commands and responses
//   2  the shell's automation object (CShellAdapter)
//   3  TCP to 127.0.0.1:6667, "WORD,amount" commands and responses
//   4  the vendor's library "wgpcomm" (CVendorLibrary)
//   5  TCP to 127.0.0.1:7475, "WORD amount" commands and responses
// Amounts are whole pence. Credit and bank are caches of the platform's numbers: a poll within
// a second of the last one answers from the cache. Failures are reported through
// CEng::ReportError under kModule and leave the cached values as they were; the shell stops the
// game only through its kill response or its "shell gone" event, which raise the quit request.
//
// The engine's instance is g_PlatformCommunicationProtocols; tests and tools build their own
// with Options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/services/PlatformSocket.h"
#include "engine/services/ShellAdapter.h"
#include "engine/services/VendorLibrary.h"

class CSettings;

class CPlatformCommunicationProtocols {
public:
    static constexpr const char* kModule = "CPlatformCommunicationProtocols";
    static constexpr int32_t kNoProtocol = -1;
    static constexpr int32_t kHighestProtocol = 5;
    static constexpr size_t kPathSize = 260;
    static constexpr size_t kBufferSize = 128;
    static constexpr uint16_t kTextPort = 6667;  // protocols 1 and 3
    static constexpr uint16_t kWordPort = 7475;  // protocol 5
    static constexpr int kResponseWaitMilliseconds = 3000;
    static constexpr uint32_t kCacheMilliseconds = 1000;
    static constexpr int32_t kMoneyLimit = 9999;  // credit or bank above it reads as 0
    static constexpr const char* kVendorLibraryKey = "PlatformVendorLibrary";
    static constexpr const char* kShellLibraryKey = "PlatformShellLibrary";
    // The platform's data folder name for the protocols without a shell of their own.
    static constexpr const char* kLocalVariablePath = "variable";

    struct Options {
        // Build key "11" (a protocol that overrides Connect's argument) and the User.ini keys
        // naming the libraries; null for none.
        CSettings* settings = nullptr;
        // False: Connect's argument stands whatever build key "11" says.
        bool useBuildKey = true;
        // 0: the protocol's own port.
        uint16_t port = 0;
        // Library paths; empty: the User.ini key, else beside the program, else the system search.
        std::string vendorLibrary;
        std::string shellLibrary;
        // The engine's quit request (empty: CEng::RequestQuit).
        std::function<void()> requestQuit;
        // Makes the mouse cursor visible (protocol 5's shell asks for it); empty: nothing.
        std::function<void()> showCursor;
        // Connect hands the variable path to CEng::DataFolder.
        bool registerWithEngine = false;
    };

    // The engine's instance: the engine's settings store and quit request; registers its
    // variable path with the engine when it connects.
    CPlatformCommunicationProtocols();
    explicit CPlatformCommunicationProtocols(Options options);
    ~CPlatformCommunicationProtocols();
    CPlatformCommunicationProtocols(const CPlatformCommunicationProtocols&) = delete;
    CPlatformCommunicationProtocols& operator=(const CPlatformCommunicationProtocols&) = delete;

    // Closes any previous link, then opens one with `protocol` (build key "11" between 1 and 6
    // overrides it). True on success.
    bool Connect(int32_t protocol);
    // Ends the link: the TCP protocols say goodbye and close; protocol 2 moves the bank's odd
    // pence to credit.
    void Disconnect();

    // Credit and bank, asked afresh when `refresh` is set or the cached value is a second old.
    int32_t GetCredit(bool refresh);
    int32_t GetBank(bool refresh);
    // Credit after the addition (protocols 0 and 3 add; the others leave credit alone).
    int32_t AddCredit(int32_t amount);
    // Bank after the addition.
    int32_t AddBank(int32_t amount);
    // True when the amount was taken from credit and bank.
    bool UseCredit(int32_t amount);

    int32_t GetProtocol() const { return m_Protocol; }
    // The TCP port of the next Connect; 0 for the protocol's own (tests and engineers' runs
    // that start their own platform peer on a free port).
    void SetPort(uint16_t port) { m_Options.port = port; }
    const char* GetVariablePath() const { return m_VariablePath; }

    // Where the price of play of stake group 0 comes from (protocol 2 finds the shell's stake
    // that equals it). Until set: the engine's game settings, stake group 0.
    void SetPriceOfPlaySource(std::function<int32_t()> source);

    // Hands this link's variable path to CEng::DataFolder. The engine keeps a copy that follows
    // every later change and outlives the link.
    void RegisterVariablePath();

    // The last command sent and response received (text protocols), for diagnostics.
    const char* LastCommand() const { return m_Command; }
    const char* LastResponse() const { return m_Receive; }

    // How the last command's exchange with a TCP platform ended, so that a tool can tell an
    // operator whether the platform may have acted on it: a command that went out and got no
    // answer may still have been carried out. None for the other protocols and before any.
    enum class Exchange { None, Received, SendFailed, TimedOut, NothingReceived };
    Exchange LastExchange() const { return m_LastExchange; }
    // Whether the last AddCredit or AddBank on the local protocol (0) was refused because it
    // would have taken the amount outside 0..kMoneyLimit (the amount was left as it was).
    bool LastAddRefused() const { return m_LocalAddRefused; }
    // The system's error number when the last TCP Connect failed (0 otherwise).
    int ConnectError() const { return m_Socket.OpenError(); }
    // The credit or bank as the platform itself reported it in the last operation, before the
    // game's reading of it (a value outside 0..kMoneyLimit reads as 0); empty when the last
    // operation brought none.
    std::optional<int32_t> ReportedCredit() const { return m_ReportedCredit; }
    std::optional<int32_t> ReportedBank() const { return m_ReportedBank; }

private:
    // Text protocols.
    bool ConnectSocket(uint16_t port);
    Exchange Transact(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ParseFields();
    void ReportTimeOut(const char* format);
    // The error texts of one command for a failed send, no answer in time, and an empty answer.
    struct SFailureTexts {
        const char* sendFailed;
        const char* timedOut;         // with the command as its argument
        const char* nothingReceived;  // may show the received length
    };
    bool Converse(const SFailureTexts& texts, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void RequestQuit();

    void GetCreditText();
    void GetBankText();
    void AddBankText(int32_t amount);
    bool UseCreditText(int32_t amount);
    void AddCreditText(int32_t amount);
    bool TextPrefix(const char* prefix, int32_t* target);
    bool KillResponse();

    // Shell object and vendor library.
    bool ConnectShell();
    bool ConnectVendor();
    bool UseCreditShell(int32_t amount);
    bool UseCreditVendor(int32_t amount);
    bool ShellGone();
    bool UseCreditLocal(int32_t amount);
    std::string LibraryPath(const std::string& given, const char* key) const;

    bool CacheIsFresh(uint32_t refreshTime) const;
    // Starts an operation: forgets the last one's exchange and reported values.
    void BeginOperation();
    // A value the platform reported.
    void TakeCredit(int32_t value);
    void TakeBank(int32_t value);
    void SetVariablePath(const char* path);

    Options m_Options;
    std::shared_ptr<std::string> m_PublishedPath;  // the engine's copy, once registered
    std::function<int32_t()> m_PriceOfPlay;

    char m_VariablePath[kPathSize] = {};
    char m_Receive[kBufferSize + 1] = {};
    int m_ReceivedLength = 0;
    char m_Command[kBufferSize] = {};
    CPlatformSocket m_Socket;
    // Answers the peer still owes for commands whose wait ran out. A peer that was only slow
    // sends them later, in order, ahead of the answer to the next command: each is one line,
    // and that many lines are skipped before an answer is taken.
    int32_t m_OwedAnswers = 0;
    char m_ResponseName[kBufferSize] = {};
    char m_ResponseParameters[4][kBufferSize] = {};
    int32_t m_StakeIndex = 0;
    int32_t m_Protocol = kNoProtocol;
    int32_t m_Credit = 0;
    int32_t m_Bank = 0;
    CShellAdapter m_Shell;
    uint32_t m_CreditRefreshTime = 0;
    uint32_t m_BankRefreshTime = 0;
    CVendorLibrary m_Vendor;
    Exchange m_LastExchange = Exchange::None;
    bool m_LocalAddRefused = false;
    std::optional<int32_t> m_ReportedCredit;
    std::optional<int32_t> m_ReportedBank;
};

extern CPlatformCommunicationProtocols g_PlatformCommunicationProtocols;
