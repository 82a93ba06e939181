// platform-sim: an operator-shell peer for the game's TCP money protocols (1, 3 and 5).
//
// It listens on 127.0.0.1 only, keeps a credit and a bank, and answers each command of its
// protocol as the cabinet's shell would, printing every command and response so a person can
// watch the conversation. Control commands on standard input add coins, show the money, send
// the kill response and inject faults for tests (late, split, garbled, missing answers, a closed
// connection). One game connection is served at a time; a new one replaces the old.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Prints to stdout only for --help or -h, after which main returns 0 before any socket is opened.
void PrintHelp() {
    printf(
        "Usage: platform-sim --protocol 1|3|5 [OPTION]...\n"
        "A cabinet shell for the game's money link, listening on 127.0.0.1 only.\n"
        "\n"
        "  --protocol N     1 or 3 (default port 6667) or 5 (default port 7475)\n"
        "  --port N         listen on port N; 0 picks a free port (printed at start)\n"
        "  --credit PENCE   starting credit (default 0; at most 2147483647)\n"
        "  --bank PENCE     starting bank (default 0; at most 2147483647)\n"
        "  --delay MS       delay every response by MS milliseconds\n"
        "  --no-cursor      protocol 5: answer SHOW_CURSOR with NO instead of YES\n"
        "  --help           show this help and exit\n"
        "\n"
        "Control commands on standard input, one a line:\n"
        "  coin PENCE   add PENCE (1 or more) to the credit, as a coin would\n"
        "  state        print the credit and the bank\n"
        "  kill         answer the next command with the kill response (nothing is carried out;\n"
        "               protocols 1 and 3 only: protocol 5 has no kill response)\n"
        "  delay MS     send the next response MS milliseconds late\n"
        "  split [N]    send the next response as two TCP segments, the first of N bytes\n"
        "               (default half), the second 300 ms later\n"
        "  garbage      answer the next command with garbage (nothing is carried out)\n"
        "  mute         never answer the next command (nothing is carried out)\n"
        "  close        close the connection when the next command arrives (not carried out)\n"
        "  collect      the player collects the bank: it becomes 0\n"
        "  reply TEXT   answer the next command with TEXT and CR LF (nothing is carried out)\n"
        "  on WORD      the faults and delay armed next wait for a command beginning WORD\n"
        "               (commands before it are answered normally)\n"
        "  quit         stop\n"
        "\n"
        "Output: 'listening on 127.0.0.1:PORT' at start, '<< COMMAND' for each command received,\n"
        "'>> RESPONSE' for each response sent (line ends and other bytes as \\r, \\n, \\xHH),\n"
        "'state credit=C bank=B' for state.\n"
        "\n"
        "Money never goes below 0 or above 2147483647 (what the protocols carry): an amount that\n"
        "is not a whole number of pence, negative, or would pass that limit is refused (the\n"
        "command answered with the protocol's refusal: NACK, CNAK or ERR, NO or ERROR).\n");
}

// Milliseconds on the steady clock, so due times for delayed responses are not moved by changes to
// the wall clock.
uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Makes bytes printable for the log: "OK\r\n" prints as OK\r\n with literal backslashes, a byte
// 0xfe as \xfe, and printable ASCII as itself.
std::string Visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The most either kind of money may hold: what the protocols' 32-bit numbers carry.
constexpr long kMoneyLimit = INT32_MAX;

// A whole number of pence: an optional sign and digits only, within 32 bits.
bool ParseAmount(const std::string& text, long* value) {
    // A sign alone, as "-" or "+", has no digits and is refused; checking every character first
    // also refuses spaces and trailing text such as "12a", which strtoll alone would accept.
    if (text.empty()) {
        return false;
    }
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (digits >= text.size()) {
        return false;
    }
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    errno = 0;
    const long long parsed = strtoll(text.c_str(), nullptr, 10);
    // Negative amounts pass here within 32 bits; the callers refuse anything not above 0.
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<long>(parsed);
    return true;
}

// Adds a positive amount to `money` unless it would pass the limit.
bool AddMoney(long* money, const std::string& text) {
    // The limit test is written as money > limit - amount so it cannot overflow itself: with money
    // 2147483600, an amount of 100 is refused because 2147483600 > 2147483547.
    long amount = 0;
    if (!ParseAmount(text, &amount) || amount <= 0 || *money > kMoneyLimit - amount) {
        printf("-- refused amount '%s'\n", text.c_str());
        return false;
    }
    *money += amount;
    return true;
}

// What to do to the next response.
enum class Fault { None, Kill, Garbage, Mute, Close, Reply };

// One chunk of response bytes and the NowMs time from which it may be sent.
struct Pending {
    uint64_t due;
    std::string bytes;
};

// Holds the money, the cursor answer and every armed fault and delay; Server calls Answer once per
// received line and then reads `targeted`, `delayNext` and `splitNext` in Queue.
class Shell {
public:
    int protocol = 3;
    long credit = 0;
    long bank = 0;
    bool cursor = true;
    // delayAll is added to every response; delayNext and splitNext apply to the next targeted
    // response only and are reset by Queue.
    long delayAll = 0;
    long delayNext = 0;
    long splitNext = -1;  // -1 none, 0 half, else bytes in the first segment
    Fault fault = Fault::None;
    std::string reply;
    std::string faultOn;   // the armed fault waits for a command beginning with this
    bool targeted = true;  // the command being answered gets the armed fault and delay

    // The response to one command line (without its line end); empty for none.
    std::string Answer(const std::string& line, bool* closeNow) {
        *closeNow = false;
        // Lines beginning TERM, or exactly GAME_EXIT, never take an armed fault, so the fault
        // stays armed for a later command.
        const bool goodbye = line.rfind("TERM", 0) == 0 || line == "GAME_EXIT";
        // With no `on` word every line is targeted; with one, only the first line beginning with
        // it, after which the word is cleared. Example: after "on CUSE" and "kill", CGET is
        // answered normally and CUSE,10 gets KILL.
        targeted = faultOn.empty() || line.rfind(faultOn, 0) == 0;
        if (targeted && !faultOn.empty()) {
            faultOn.clear();
        }
        // A fault is used up by one command, and a faulted command never reaches the protocol
        // handlers, so its money change is not carried out.
        if (fault != Fault::None && !goodbye && targeted) {
            const Fault f = fault;
            fault = Fault::None;
            switch (f) {
                case Fault::Kill:
                    // Protocol 1 answers keep the five-field bar shape even for KILL.
                    return protocol == 1 ? "KILL|0|0|0|0|\r\n" : "KILL\r\n";
                case Fault::Garbage:
                    // The length 13 is given so the string takes exactly those bytes, including
                    // the zero-free control and high bytes, before CR LF.
                    return std::string("\x01\xfe#%garbage\x7f|", 13) + "\r\n";
                case Fault::Mute:
                    printf("-- not answering\n");
                    // An empty answer queues nothing, so the game waits without a response.
                    return {};
                case Fault::Close:
                    *closeNow = true;
                    return {};
                case Fault::Reply:
                    return reply + "\r\n";
                case Fault::None:
                    break;
            }
        }
        // Protocol 5, and any other value, goes to AnswerWords; main admits only 1, 3 and 5.
        switch (protocol) {
            case 1:
                return AnswerBars(line);
            case 3:
                return AnswerCommas(line);
            default:
                return AnswerWords(line);
        }
    }

private:
    // Spends credit first and takes only the rest from the bank. Example: credit 30, bank 100,
    // amount 50 leaves credit 0 and bank 80; an amount above credit + bank, or not above 0,
    // changes nothing.
    bool Use(const std::string& text) {
        long amount = 0;
        if (!ParseAmount(text, &amount) || amount <= 0 || credit + bank < amount) {
            return false;
        }
        const long fromCredit = amount < credit ? amount : credit;
        credit -= fromCredit;
        bank -= amount - fromCredit;
        return true;
    }

    // Protocol 1 replies carry the bank before the credit, then two zero fields.
    std::string Bars(const char* name) {
        return std::string(name) + "|" + std::to_string(bank) + "|" + std::to_string(credit) +
               "|0|0|\r\n";
    }

    // Fields are cut at each '|' and text after the last bar is dropped, so "ASKC|0|0|0|0|" gives
    // five fields while a line missing its final bar gives four and is answered ERRR.
    std::string AnswerBars(const std::string& line) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            fields.push_back(line.substr(start, bar - start));
        }
        if (fields.size() != 5) {
            return "ERRR|0|0|0|0|\r\n";
        }
        const std::string& name = fields[0];
        if (name == "ASKC") {
            return Bars("TELC");
        }
        if (name == "BVAL") {
            // BVAL with 0 asks for the bank; any other amount adds to it.
            if (fields[1] != "0" && !AddMoney(&bank, fields[1])) {
                return "NACK|0|0|0|0|\r\n";
            }
            return Bars("BANK");
        }
        if (name == "USEC") {
            // The amount to use is the fourth field.
            return Use(fields[3]) ? Bars("TELC") : "NACK|0|0|0|0|\r\n";
        }
        // TERM gets no answer; an armed fault also stays armed past it.
        if (name == "TERM") {
            return {};
        }
        return "ERRR|0|0|0|0|\r\n";
    }

    // The word is the text before the first comma and the amount the rest; with no comma the
    // amount is empty, so "CADD" alone is refused by ParseAmount and answered ERR.
    std::string AnswerCommas(const std::string& line) {
        const size_t comma = line.find(',');
        const std::string word = line.substr(0, comma);
        const std::string amount = comma == std::string::npos ? "" : line.substr(comma + 1);
        if (word == "CGET") {
            return "CTEL," + std::to_string(credit) + "\r\n";
        }
        if (word == "BGET") {
            return "BTEL," + std::to_string(bank) + "\r\n";
        }
        if (word == "BADD") {
            if (!AddMoney(&bank, amount)) {
                return "ERR\r\n";
            }
            return "BTEL," + std::to_string(bank) + "\r\n";
        }
        if (word == "CADD") {
            if (!AddMoney(&credit, amount)) {
                return "ERR\r\n";
            }
            return "CTEL," + std::to_string(credit) + "\r\n";
        }
        if (word == "CUSE") {
            // A successful CUSE reports the credit left, not the bank.
            return Use(amount) ? "CTEL," + std::to_string(credit) + "\r\n" : "CNAK\r\n";
        }
        if (word == "TERM") {
            return {};
        }
        return "ERR\r\n";
    }

    // Words are split at the first space, so "ADD_BANK 50" adds 50 and "GET_CREDIT" alone has an
    // empty amount.
    std::string AnswerWords(const std::string& line) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string amount = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "SHOW_CURSOR") {
            return cursor ? "YES\r\n" : "NO\r\n";
        }
        if (word == "GET_CREDIT") {
            return "CREDIT " + std::to_string(credit) + "\r\n";
        }
        if (word == "GET_BANK") {
            return "BANK " + std::to_string(bank) + "\r\n";
        }
        if (word == "ADD_BANK") {
            return AddMoney(&bank, amount) ? "OK\r\n" : "ERROR\r\n";
        }
        if (word == "USE_CREDIT") {
            return Use(amount) ? "OK\r\n" : "NO\r\n";
        }
        if (word == "GAME_EXIT") {
            return {};
        }
        return "ERROR\r\n";
    }
};

// The whole text must be a number; negative values pass, so each caller checks its own range.
bool ParseLong(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0) {
        return false;
    }
    *value = parsed;
    return true;
}

class Server {
public:
    explicit Server(Shell& shell) : m_Shell(shell) {}

    // Returns false after printing why when the socket, bind or listen fails; main then exits 1.
    bool Listen(long port) {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_Listen < 0) {
            perror("platform-sim: socket");
            return false;
        }
        const int on = 1;
        // SO_REUSEADDR lets a restarted simulator bind the same port while old connections are
        // still closing.
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0 lets the system choose; getsockname below reads back the port actually bound,
        // which is the one printed.
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another address
        if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_Listen, 4) != 0) {
            fprintf(stderr, "platform-sim: cannot listen on 127.0.0.1:%ld: %s\n", port,
                    strerror(errno));
            return false;
        }
        socklen_t length = sizeof address;
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        printf("platform-sim: protocol %d listening on 127.0.0.1:%u\n", m_Shell.protocol,
               ntohs(address.sin_port));
        return true;
    }

    // The poll set is rebuilt each pass because standard input can drop out and the client can
    // change: the listener is always first, standard input second while it lasts, the client last.
    // The timeout is the wait until the earliest pending response is due, or -1 with nothing
    // pending.
    int Run() {
        bool input = true;
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({m_Listen, POLLIN, 0});
            if (input) {
                fds.push_back({STDIN_FILENO, POLLIN, 0});
            }
            const size_t clientAt = fds.size();
            if (m_Client >= 0) {
                fds.push_back({m_Client, POLLIN, 0});
            }
            int timeout = -1;
            if (!m_Pending.empty()) {
                const uint64_t now = NowMs();
                timeout =
                    m_Pending.front().due > now ? static_cast<int>(m_Pending.front().due - now) : 0;
            }
            // An interrupted poll is not an error; the loop carries on with the revents left at 0.
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                perror("platform-sim: poll");
                return 1;
            }
            // Runs on every wakeup, so a delayed response goes out when its timeout expires even
            // with no new input.
            SendDue();
            if (fds[0].revents & POLLIN) {
                Accept();
            }
            // POLLHUP at the end of standard input is counted too, so the read sees 0 and control
            // input stops.
            if (input && (fds[1].revents & (POLLIN | POLLHUP))) {
                int result = 0;
                if (!ReadControl(&input, &result)) {
                    return result;
                }
            }
            // Comparing the fd guards against Accept above having replaced the client, whose new
            // socket must not take the old one's readiness.
            if (clientAt < fds.size() && m_Client == fds[clientAt].fd &&
                (fds[clientAt].revents & (POLLIN | POLLHUP | POLLERR))) {
                ReadClient();
            }
        }
    }

private:
    // A failed accept is ignored; the listener stays open for the next attempt.
    void Accept() {
        const int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const int on = 1;
        // TCP_NODELAY sends each queued chunk at once, so the two halves of a split leave as
        // separate segments rather than being held and combined.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (m_Client >= 0) {
            printf("-- connection replaced\n");
            DropClient();
        }
        m_Client = fd;
        printf("-- connected\n");
    }

    // Pending responses and any partial line are dropped with the connection, so nothing meant for
    // the old game reaches a new one.
    void DropClient() {
        if (m_Client >= 0) {
            close(m_Client);
        }
        m_Client = -1;
        m_Input.clear();
        m_Pending.clear();
    }

    // Reads up to 512 bytes; a zero or negative result is a closed or failed connection. Lines end
    // at '\n' with an optional '\r' removed, and a partial line waits in m_Input for the rest.
    void ReadClient() {
        char buffer[512];
        const ssize_t n = recv(m_Client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            printf("-- disconnected\n");
            DropClient();
            return;
        }
        m_Input.append(buffer, static_cast<size_t>(n));
        size_t end;
        // m_Client is checked again because a send failure inside Queue can drop the connection
        // part way through the buffered lines.
        while (m_Client >= 0 && (end = m_Input.find('\n')) != std::string::npos) {
            std::string line = m_Input.substr(0, end);
            m_Input.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            printf("<< %s\n", Visible(line).c_str());
            bool closeNow = false;
            const std::string response = m_Shell.Answer(line, &closeNow);
            // A close fault drops the connection without answering, discarding any further lines
            // already received.
            if (closeNow) {
                printf("-- closing the connection\n");
                DropClient();
                return;
            }
            if (!response.empty()) {
                Queue(response);
            }
        }
    }

    // The due time is now plus delayAll plus delayNext, the latter only when the line was
    // targeted, and it is never earlier than the last pending chunk. Example: a response delayed
    // 2000 ms, then an undelayed one 10 ms later, both go out at about the 2000 ms mark, in order.
    void Queue(const std::string& response) {
        const long delayNext = m_Shell.targeted ? m_Shell.delayNext : 0;
        uint64_t due = NowMs() + static_cast<uint64_t>(m_Shell.delayAll + delayNext);
        if (m_Shell.targeted) {
            m_Shell.delayNext = 0;
        }
        if (!m_Pending.empty() && m_Pending.back().due > due) {
            due = m_Pending.back().due;  // responses keep their order
        }
        // The first segment is half the response by default and is clamped to 1..size-1 so both
        // parts hold bytes: "CTEL,50\r\n" (9 bytes) splits as "CTEL" then ",50\r\n" 300 ms later,
        // and split 20 on it gives 8 bytes and 1.
        if (m_Shell.splitNext >= 0 && m_Shell.targeted && response.size() > 1) {
            size_t first = m_Shell.splitNext == 0 ? response.size() / 2
                                                  : static_cast<size_t>(m_Shell.splitNext);
            first = first < 1 ? 1 : (first >= response.size() ? response.size() - 1 : first);
            m_Pending.push_back({due, response.substr(0, first)});
            m_Pending.push_back({due + 300, response.substr(first)});
        } else {
            m_Pending.push_back({due, response});
        }
        if (m_Shell.targeted) {
            m_Shell.splitNext = -1;
        }
        // Sends at once whatever is already due, so undelayed responses do not wait for the next
        // poll.
        SendDue();
    }

    // Sends every due chunk in queue order; chunks due while no client is connected are discarded.
    // A short or failed send drops the connection, and MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    void SendDue() {
        const uint64_t now = NowMs();
        while (!m_Pending.empty() && m_Pending.front().due <= now) {
            const std::string bytes = m_Pending.front().bytes;
            m_Pending.pop_front();
            if (m_Client < 0) {
                continue;
            }
            if (send(m_Client, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(bytes.size())) {
                printf("-- send failed\n");
                DropClient();
                return;
            }
            printf(">> %s\n", Visible(bytes).c_str());
        }
    }

    // False when the simulator should stop (*result is its exit status).
    bool ReadControl(bool* input, int* result) {
        // The end of standard input stops polling it but the game is still served; only a quit
        // line ends Run.
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            *input = false;  // no more control input: keep serving the game
            return true;
        }
        m_Control.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = m_Control.find('\n')) != std::string::npos) {
            std::string line = m_Control.substr(0, end);
            m_Control.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!Control(line)) {
                *result = 0;
                return false;
            }
        }
        return true;
    }

    // The word is read up to 31 characters and the argument as the first 63 characters of the
    // second token; a blank line is ignored.
    bool Control(const std::string& line) {
        char word[32] = {};
        char argument[64] = {};
        const int count = sscanf(line.c_str(), "%31s %63s", word, argument);
        if (count <= 0) {
            return true;
        }
        long value = 0;
        // haveValue is true only for a second token that is wholly a number, as delay and split
        // need.
        const bool haveValue = count == 2 && ParseLong(argument, &value);
        const std::string command = word;
        // reply takes everything after the first six characters, so TEXT keeps its inner spaces;
        // "reply" with no text falls through to the unknown-command message.
        if (command == "reply" && line.size() > 6) {
            m_Shell.reply = line.substr(6);
            m_Shell.fault = Fault::Reply;
            printf("-- reply armed\n");
            return true;
        }
        if (command == "quit") {
            printf("-- quit\n");
            return false;
        }
        if (command == "coin") {
            // Coins go through AddMoney, so zero, negative, non-numeric or overflowing amounts are
            // refused and the credit is unchanged.
            if (count == 2 && AddMoney(&m_Shell.credit, argument)) {
                printf("-- coin %s\n", argument);
            } else {
                printf(
                    "-- coin refused: give whole pence from 1, keeping the credit at most "
                    "%ld\n",
                    kMoneyLimit);
            }
        } else if (command == "on" && count == 2) {
            m_Shell.faultOn = argument;
            printf("-- on %s armed\n", argument);
        } else if (command == "state") {
            printf("state credit=%ld bank=%ld\n", m_Shell.credit, m_Shell.bank);
        } else if (command == "kill" && m_Shell.protocol == 5) {
            printf("-- kill refused: protocol 5 has no kill response\n");
        } else if (command == "kill") {
            m_Shell.fault = Fault::Kill;
            printf("-- kill armed\n");
        } else if (command == "delay" && haveValue && value >= 0) {
            m_Shell.delayNext = value;
            printf("-- delay %ld armed\n", value);
        } else if (command == "split" && (count == 1 || (haveValue && value > 0))) {
            m_Shell.splitNext = count == 1 ? 0 : value;
            printf("-- split armed\n");
        } else if (command == "garbage") {
            m_Shell.fault = Fault::Garbage;
            printf("-- garbage armed\n");
        } else if (command == "mute") {
            m_Shell.fault = Fault::Mute;
            printf("-- mute armed\n");
        } else if (command == "collect") {
            // The bank is printed before it is zeroed, so the log shows the amount collected.
            printf("-- collect %ld\n", m_Shell.bank);
            m_Shell.bank = 0;
        } else if (command == "close") {
            m_Shell.fault = Fault::Close;
            printf("-- close armed\n");
        } else {
            printf(
                "-- unknown control command '%s' (coin, state, kill, delay, split, garbage, "
                "mute, close, collect, reply, on, quit)\n",
                Visible(line).c_str());
        }
        return true;
    }

    // A reference to main's Shell, which outlives the Server; both objects read and change the
    // same money and fault state.
    Shell& m_Shell;
    int m_Listen = -1;
    int m_Client = -1;
    std::string m_Input;
    std::string m_Control;
    std::deque<Pending> m_Pending;
};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each log line appear as soon as it is printed, even when stdout is a
    // pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // With SIGPIPE ignored, writing to a vanished peer returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    Shell shell;
    long protocol = -1;
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintHelp();
            return 0;
        }
        if (option == "--no-cursor") {
            shell.cursor = false;
            continue;
        }
        // Picks which long the option's value is parsed into, so all numeric options share one
        // parse and check: negative values are refused for each, money is also capped at the
        // limit, and the port range is checked later.
        long* target = option == "--protocol" ? &protocol
                       : option == "--port"   ? &port
                       : option == "--credit" ? &shell.credit
                       : option == "--bank"   ? &shell.bank
                       : option == "--delay"  ? &shell.delayAll
                                              : nullptr;
        const bool money = target == &shell.credit || target == &shell.bank;
        if (target == nullptr || i + 1 >= argc || !ParseLong(argv[i + 1], target) || *target < 0 ||
            (money && *target > kMoneyLimit)) {
            fprintf(stderr, "platform-sim: bad option '%s' (try --help)\n", argv[i]);
            return 2;
        }
        ++i;
    }
    if (protocol != 1 && protocol != 3 && protocol != 5) {
        fprintf(stderr, "platform-sim: --protocol 1, 3 or 5 is required (try --help)\n");
        return 2;
    }
    if (port > 65535) {
        fprintf(stderr, "platform-sim: bad port %ld\n", port);
        return 2;
    }
    shell.protocol = static_cast<int>(protocol);
    if (port < 0) {
        // Default ports when --port is absent: 7475 for protocol 5, 6667 for 1 and 3.
        port = protocol == 5 ? 7475 : 6667;
    }
    Server server(shell);
    if (!server.Listen(port)) {
        return 1;
    }
    return server.Run();
}
