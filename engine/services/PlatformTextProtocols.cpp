// CPlatformCommunicationProtocols: the TCP text protocols 1, 3 and 5.
//
// Each command is one line ended by CR LF; each response is what a single receive of at most
// kBufferSize bytes brings (a response split by the network is read as its first part only).
// Before a command is sent, bytes still waiting from an answer that came too late are dropped,
// so that an answer is never taken for the response to a later command.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Eng.h"
#include "engine/services/PlatformCommunicationProtocols.h"

namespace {

constexpr const char* kTimeOut = "Failed to recieve a response from command \"%s\"";
constexpr const char* kTimeOutShort = "Failed to recieve response from command \"%s\"";
constexpr const char* kInvalidResponse = "Invaild command response";
constexpr const char* kKillResponse = "KILL\r\n";

// A decimal amount: optional blanks and sign, digits, then nothing but blanks or line ends.
// False for anything else and for values outside 32 bits: a damaged number never becomes money.
bool ParseAmount(const char* text, int32_t* value) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    // The sign is skipped only for the digit check; strtoll is still given the text with its sign.
    const char* digits = text + ((*text == '-' || *text == '+') ? 1 : 0);
    // Requiring a digit right after the optional sign rejects an empty string, which strtoll would
    // turn into 0 without an error, and also a blank between the sign and the digits.
    if (*digits < '0' || *digits > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = strtoll(text, &end, 10);
    // errno catches overflow of long long itself; the range test catches, for example,
    // "3000000000", which fits long long but not int32_t.
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    // Trailing blanks and CR LF are allowed, so " -42\r\n" gives -42, while "12x" or "12 3" gives
    // false.
    for (; *end != '\0'; ++end) {
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') {
            return false;
        }
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

// A fresh connection owes no late answers, so the count left from any earlier connection is
// cleared.
bool CPlatformCommunicationProtocols::ConnectSocket(uint16_t port) {
    switch (m_Socket.Open(port)) {
        case CPlatformSocket::OpenResult::Connected:
            m_OwedAnswers = 0;
            SetVariablePath(kLocalVariablePath);
            return true;
        case CPlatformSocket::OpenResult::CreateFailed:
            CEng::ReportError(kModule, "Failed to create a socket");
            return false;
        case CPlatformSocket::OpenResult::ConnectFailed:
            CEng::ReportError(kModule, "Failed to connect socket");
            return false;
    }
    // Reached only if Open returns a value other than the three handled above.
    return false;
}

CPlatformCommunicationProtocols::Exchange CPlatformCommunicationProtocols::Transact(
    const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A command longer than m_Command is cut short by vsnprintf but stays terminated.
    vsnprintf(m_Command, sizeof m_Command, format, args);
    va_end(args);
    // Clearing the receive buffer first means a failed exchange never leaves the previous response
    // behind to be parsed.
    m_Receive[0] = '\0';
    m_ReceivedLength = 0;

    size_t lateLines = 0;
    // Each line feed dropped here counts as one late answer that has arrived; for example, two
    // owed answers and one dropped "CTEL,5\r\n" leave one owed. The max keeps the count from going
    // below zero when more lines arrive than were owed.
    m_Socket.DiscardPending(&lateLines);
    m_OwedAnswers = std::max<int32_t>(0, m_OwedAnswers - static_cast<int32_t>(lateLines));
    if (!m_Socket.Send(m_Command, strlen(m_Command))) {
        return m_LastExchange = Exchange::SendFailed;
    }
    // One wait of the link's length in all, also while late answers are skipped.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kResponseWaitMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // The remaining time is checked before it is narrowed to int; WaitReadable's Failed result
        // is counted as a timeout as well.
        if (left <= 0 ||
            m_Socket.WaitReadable(static_cast<int>(left)) != CPlatformSocket::WaitResult::Ready) {
            // Its answer may still come, ahead of the next command's.
            ++m_OwedAnswers;
            return m_LastExchange = Exchange::TimedOut;
        }
        // Both end of stream (0) and an error (-1) end the exchange as NothingReceived, and the
        // owed count is left as it is.
        m_ReceivedLength = m_Socket.Receive(m_Receive, kBufferSize);
        if (m_ReceivedLength <= 0) {
            m_Receive[0] = '\0';
            return m_LastExchange = Exchange::NothingReceived;
        }
        m_Receive[m_ReceivedLength] = '\0';
        // With no answers owed, the whole receive is this command's response.
        if (m_OwedAnswers == 0) {
            return m_LastExchange = Exchange::Received;
        }
        // Late answers first, one line each (a receive without any line end is one answer);
        // what follows them is this command's answer.
        const char* rest = m_Receive;
        const char* const stop = m_Receive + m_ReceivedLength;
        // A receive with no line feed at all is taken as one complete late answer and dropped
        // whole.
        if (memchr(m_Receive, '\n', static_cast<size_t>(m_ReceivedLength)) == nullptr) {
            rest = stop;
            --m_OwedAnswers;
        }
        // Example: with one answer owed, a receive of "CTEL,5\r\nCTEL,7\r\n" skips the first line,
        // brings the owed count to 0, and leaves "CTEL,7\r\n" as this command's response.
        while (m_OwedAnswers > 0 && rest < stop) {
            const char* end =
                static_cast<const char*>(memchr(rest, '\n', static_cast<size_t>(stop - rest)));
            if (end == nullptr) {
                rest = stop;  // the rest of a late answer is still coming
                break;
            }
            rest = end + 1;
            --m_OwedAnswers;
        }
        // If everything received belonged to late answers (nothing kept) or answers are still
        // owed, the loop waits again for the time left instead of returning.
        const int32_t kept = static_cast<int32_t>(stop - rest);
        if (m_OwedAnswers == 0 && kept > 0) {
            memmove(m_Receive, rest, static_cast<size_t>(kept));
            m_ReceivedLength = kept;
            m_Receive[kept] = '\0';
            return m_LastExchange = Exchange::Received;
        }
    }
}

// `format` must hold exactly one %s, which is filled with the command last sent, as kTimeOut and
// kTimeOutShort do.
void CPlatformCommunicationProtocols::ReportTimeOut(const char* format) {
    CEng::ReportError(kModule, format, m_Command);
}

// Sends one command and reports, with the command's own texts, an exchange that failed.
bool CPlatformCommunicationProtocols::Converse(const SFailureTexts& texts, const char* format,
                                               ...) {
    va_list args;
    va_start(args, format);
    char command[kBufferSize];
    // The command is formatted here and then passed through "%s", so a '%' produced by an argument
    // is not read as a directive when Transact formats it again.
    vsnprintf(command, sizeof command, format, args);
    va_end(args);
    switch (Transact("%s", command)) {
        case Exchange::SendFailed:
            CEng::ReportError(kModule, "%s", texts.sendFailed);
            return false;
        case Exchange::TimedOut:
            ReportTimeOut(texts.timedOut);
            return false;
        case Exchange::NothingReceived:
            // Some of these texts show the received length.
            CEng::ReportError(kModule, texts.nothingReceived, m_ReceivedLength);
            return false;
        case Exchange::Received:
        case Exchange::None:  // Transact always ends in one of the others
            break;
    }
    return true;
}

// "NAME|p1|p2|p3|p4|": a name and exactly four "|"-terminated parameters. A response without any
// "|" is a bare name (its line end dropped) with four empty parameters.
bool CPlatformCommunicationProtocols::ParseFields() {
    // Every field is cleared first; on a false return, the name and the parameters read before the
    // missing "|" keep their values and the rest stay empty.
    m_ResponseName[0] = '\0';
    for (auto& parameter : m_ResponseParameters) {
        parameter[0] = '\0';
    }
    auto copy = [](char* field, const char* from, size_t length) {
        // Each field is cut to kBufferSize - 1 characters, so there is always room for its
        // terminator.
        length = length < kBufferSize - 1 ? length : kBufferSize - 1;
        memcpy(field, from, length);
        field[length] = '\0';
    };
    const char* text = m_Receive;
    const char* bar = strchr(text, '|');
    if (bar == nullptr) {
        size_t length = strlen(text);
        // A bare name such as "KILL\r\n" becomes "KILL".
        while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) {
            --length;
        }
        copy(m_ResponseName, text, length);
        return true;
    }
    copy(m_ResponseName, text, static_cast<size_t>(bar - text));
    // Each parameter must end with "|": "TELC|1|2|3|" lacks the fourth and gives false. Anything
    // after the fourth "|" is ignored.
    for (auto& parameter : m_ResponseParameters) {
        const char* start = bar + 1;
        bar = strchr(start, '|');
        if (bar == nullptr) {
            return false;
        }
        copy(parameter, start, static_cast<size_t>(bar - start));
    }
    return true;
}

// Protocol 3: "PREFIX,amount" sets *target. False when the response is something else.
bool CPlatformCommunicationProtocols::TextPrefix(const char* prefix, int32_t* target) {
    const size_t length = strlen(prefix);
    int32_t value = 0;
    // With prefix "CTEL," and the response "CTEL,150\r\n", the value is 150; "CTEL,abc" fails in
    // ParseAmount, and nothing is stored.
    if (strncmp(m_Receive, prefix, length) != 0 || !ParseAmount(m_Receive + length, &value)) {
        return false;
    }
    // Credit and bank values go through TakeCredit and TakeBank instead of being stored directly;
    // any other target is written as is.
    if (target == &m_Credit) {
        TakeCredit(value);
    } else if (target == &m_Bank) {
        TakeBank(value);
    } else {
        *target = value;
    }
    return true;
}

// Protocol 3's kill response; raises the quit request.
bool CPlatformCommunicationProtocols::KillResponse() {
    // The match includes CR LF, so a bare "KILL" or "KILLED\r\n" is not a kill response.
    if (strncmp(m_Receive, kKillResponse, strlen(kKillResponse)) != 0) {
        return false;
    }
    RequestQuit();
    return true;
}

void CPlatformCommunicationProtocols::GetCreditText() {
    // Protocol 1 uses "|" fields, protocol 3 uses commas, and any other value falls through to the
    // space-separated word form at the end.
    if (m_Protocol == 1) {
        if (!Converse({"Socket failed to send get credit command", kTimeOut,
                       "Invalid credit command size"},
                      "ASKC|0|0|0|0|\r\n")) {
            return;
        }
        int32_t value = 0;
        // TELC carries its amount in the second parameter; a TELC with a bad amount is reported,
        // and a name other than TELC or KILL is accepted without a report.
        if (!ParseFields() || (strcmp(m_ResponseName, "TELC") == 0 &&
                               !ParseAmount(m_ResponseParameters[1], &value))) {
            CEng::ReportError(kModule, "Failed parameter extraction");
        } else if (strcmp(m_ResponseName, "TELC") == 0) {
            TakeCredit(value);
        } else if (strcmp(m_ResponseName, "KILL") == 0) {
            RequestQuit();
        }
        return;
    }
    if (m_Protocol == 3) {
        if (!Converse({"Socket failed to send CGET", kTimeOut, "Invalid credit command size"},
                      "CGET\r\n")) {
            return;
        }
        // A response that is neither the credit line nor a kill response is reported once.
        if (!TextPrefix("CTEL,", &m_Credit) && !KillResponse()) {
            CEng::ReportError(kModule, kInvalidResponse);
        }
        return;
    }
    if (!Converse({"Socket failed to send GET_CREDIT command", kTimeOut,
                   "Invalid GET_CREDIT length size"},
                  "GET_CREDIT\r\n")) {
        return;
    }
    if (!TextPrefix("CREDIT ", &m_Credit)) {
        CEng::ReportError(kModule, "Invaild GET_CREDIT response");
    }
}

void CPlatformCommunicationProtocols::GetBankText() {
    if (m_Protocol == 1) {
        if (!Converse({"Socket failed BVAL send", kTimeOutShort, "Socket failed to send BVAL"},
                      "BVAL|0|0|0|0|\r\n")) {
            return;
        }
        int32_t value = 0;
        // Comparing only four characters accepts any name that begins with BANK; the amount is in
        // the first parameter.
        if (!ParseFields() || (strncmp(m_ResponseName, "BANK", 4) == 0 &&
                               !ParseAmount(m_ResponseParameters[0], &value))) {
            CEng::ReportError(kModule, "Invalid BVAL response");
        } else if (strncmp(m_ResponseName, "BANK", 4) == 0) {
            TakeBank(value);
        } else if (strcmp(m_ResponseName, "KILL") == 0) {
            RequestQuit();
        }
        return;
    }
    if (m_Protocol == 3) {
        if (!Converse({"Socket failed to send BGET", kTimeOut, "Invalid bank command size"},
                      "BGET\r\n")) {
            return;
        }
        if (!TextPrefix("BTEL,", &m_Bank) && !KillResponse()) {
            CEng::ReportError(kModule, kInvalidResponse);
        }
        return;
    }
    if (!Converse({"Socket failed GET_BANK send", kTimeOut, "Invalid GET_BANK size ( %dbytes )"},
                  "GET_BANK\r\n")) {
        return;
    }
    if (!TextPrefix("BANK ", &m_Bank)) {
        // The report shows the response text and its received length.
        CEng::ReportError(kModule, "Invalid GET_BANK response ( \"%s\", %d )", m_Receive,
                          m_ReceivedLength);
    }
}

void CPlatformCommunicationProtocols::AddBankText(int32_t amount) {
    // The amount is widened to long to match the %ld directives used by every form.
    const long value = amount;
    if (m_Protocol == 1) {
        if (!Converse({"Socket failed to send ADDBANK", kTimeOutShort, "Invalid ADDBANK response"},
                      "BVAL|%ld|0|0|0|\r\n", value)) {
            return;
        }
        int32_t bank = 0;
        if (!ParseFields() || (strncmp(m_ResponseName, "BANK", 4) == 0 &&
                               !ParseAmount(m_ResponseParameters[0], &bank))) {
            CEng::ReportError(kModule, "Invalid ADDBANK size");
        } else if (strncmp(m_ResponseName, "BANK", 4) == 0) {
            TakeBank(bank);
        } else if (strcmp(m_ResponseName, "KILL") == 0) {
            RequestQuit();
        }
        return;
    }
    if (m_Protocol == 3) {
        if (!Converse({"Socket failed to send BADD", kTimeOut, "Invalid bank command size"},
                      "BADD,%ld\r\n", value)) {
            return;
        }
        if (!TextPrefix("BTEL,", &m_Bank) && !KillResponse()) {
            CEng::ReportError(kModule, kInvalidResponse);
        }
        return;
    }
    if (!Converse({"Socket failed to send ADD_BANK", kTimeOut, "Invalid ADD_BANK size"},
                  "ADD_BANK %ld\r\n", value)) {
        return;
    }
    // Only the "OK" prefix is checked; this form does not update the stored bank value.
    if (strncmp(m_Receive, "OK", 2) != 0) {
        CEng::ReportError(kModule, "Failed to add to bank");
    }
}

void CPlatformCommunicationProtocols::AddCreditText(int32_t amount) {
    // Credit is added only in protocol 3's comma form, whatever m_Protocol holds.
    if (!Converse({"Socket failed to send CADD", kTimeOut, "Invalid credit command size"},
                  "CADD,%ld\r\n", static_cast<long>(amount))) {
        return;
    }
    if (!TextPrefix("CTEL,", &m_Credit) && !KillResponse()) {
        CEng::ReportError(kModule, kInvalidResponse);
    }
}

bool CPlatformCommunicationProtocols::UseCreditText(int32_t amount) {
    if (m_Protocol == 1) {
        if (!Converse({"Socket failed USEC send", kTimeOutShort, "Socket failed to send USEC"},
                      "USEC|0|0|%d|0|\r\n", amount)) {
            return false;
        }
        int32_t bank = 0;
        // In protocol 1 the response must be named TELC, and its first parameter is passed to
        // TakeBank.
        if (!ParseFields() || (strncmp(m_ResponseName, "TELC", 4) == 0 &&
                               !ParseAmount(m_ResponseParameters[0], &bank))) {
            CEng::ReportError(kModule, "Invalid USEC response");
            return false;
        }
        // A well-formed response with any other name, KILL included, gives false with no report
        // and no quit request.
        if (strncmp(m_ResponseName, "TELC", 4) != 0) {
            return false;
        }
        TakeBank(bank);
        return true;
    }
    if (m_Protocol == 3) {
        if (!Converse({"Socket failed to send CUSE", kTimeOut, "Invalid use credit command size"},
                      "CUSE,%ld\r\n", static_cast<long>(amount))) {
            return false;
        }
        if (TextPrefix("CTEL,", &m_Credit)) {
            return true;
        }
        // A kill response raises the quit request, but the use of credit still counts as failed.
        if (!KillResponse()) {
            CEng::ReportError(kModule, kInvalidResponse);
        }
        return false;
    }
    if (!Converse({"Socket failed USE_CREDIT send", kTimeOut, "Invalid USE_CREDIT size"},
                  "USE_CREDIT %ld\r\n", static_cast<long>(amount))) {
        return false;
    }
    // Success here rests only on the response beginning with "OK".
    if (strncmp(m_Receive, "OK", 2) != 0) {
        CEng::ReportError(kModule, "Failed wanted OK response");
        return false;
    }
    return true;
}
