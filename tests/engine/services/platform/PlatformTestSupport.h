// Helpers for the platform link tests: a platform-sim peer run by the test, a record of the
// errors the engine reported, and a link built with test options.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Eng.h"
#include "engine/services/PlatformCommunicationProtocols.h"
#include "support/TestSupport.h"

namespace platformtest {

// platform-sim on a free port of 127.0.0.1, driven through its standard input; its output is
// collected so that tests can read what it received and sent. Stopped by the destructor.
class Simulator {
public:
    explicit Simulator(int protocol, const std::vector<std::string>& extra = {}) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::vector<std::string> args = {testsupport::ProgramPath("platform-sim"), "--protocol",
                                         std::to_string(protocol), "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_Pid = fork();
        if (m_Pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_Input = in[1];
        m_Output = out[0];
        std::smatch match;
        if (WaitFor("listening on 127.0.0.1:")) {
            const std::regex port("listening on 127\\.0\\.0\\.1:([0-9]+)");
            if (std::regex_search(m_Text, match, port)) {
                m_Port = static_cast<uint16_t>(std::stoi(match[1]));
            }
        }
        EXPECT_NE(m_Port, 0) << "platform-sim did not start: " << m_Text;
    }

    ~Simulator() {
        if (m_Pid > 0) {
            Control("quit");
            for (int i = 0; i < 100; ++i) {
                if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) {
                    m_Pid = -1;
                    break;
                }
                usleep(20000);
            }
            if (m_Pid > 0) {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, nullptr, 0);
            }
        }
        if (m_Input >= 0) {
            close(m_Input);
        }
        if (m_Output >= 0) {
            close(m_Output);
        }
    }

    uint16_t Port() const { return m_Port; }
    // How much the simulator has printed so far (a starting point for WaitFor).
    size_t OutputSize() const { return m_Text.size(); }

    // Sends one control line and waits until the simulator has taken it (its "--" echo).
    void Control(const std::string& line) {
        const size_t from = m_Text.size();
        const std::string text = line + "\n";
        if (write(m_Input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ADD_FAILURE() << "control write";
        }
        if (line != "quit" && line != "state") {
            WaitFor("-- " + line.substr(0, line.find(' ')), from);
        }
    }

    // The simulator's money, as its "state" command prints it.
    std::pair<long, long> State() {
        const size_t from = m_Text.size();
        Control("state");
        WaitFor("state credit=", from);
        WaitFor("\n", m_Text.find("state credit=", from));
        long credit = -1;
        long bank = -1;
        sscanf(m_Text.c_str() + m_Text.find("state credit=", from), "state credit=%ld bank=%ld",
               &credit, &bank);
        return {credit, bank};
    }

    // Commands the simulator received so far (without their line ends).
    std::vector<std::string> Commands() {
        Drain(50);
        std::vector<std::string> commands;
        size_t at = 0;
        while ((at = m_Text.find("<< ", at)) != std::string::npos) {
            const size_t end = m_Text.find('\n', at);
            commands.push_back(m_Text.substr(at + 3, end - at - 3));
            at = end;
        }
        return commands;
    }

    // Waits (at most `seconds`) until the output from `from` on holds `text`.
    bool WaitFor(const std::string& text, size_t from = 0, double seconds = 10.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_Text.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !Read(static_cast<int>(left))) {
                return false;
            }
        }
        return true;
    }

    const std::string& Output() {
        Drain(20);
        return m_Text;
    }

private:
    bool Read(int milliseconds) {
        pollfd entry{m_Output, POLLIN, 0};
        if (poll(&entry, 1, milliseconds) <= 0) {
            return false;
        }
        char buffer[1024];
        const ssize_t n = read(m_Output, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_Text.append(buffer, static_cast<size_t>(n));
        return true;
    }

    void Drain(int milliseconds) {
        while (Read(milliseconds)) {
        }
    }

    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Output = -1;
    uint16_t m_Port = 0;
    std::string m_Text;
};

// The messages reported under the link's module while the object lives.
class ErrorLog {
public:
    ErrorLog() {
        CEng::SetConsoleEcho([this](const char* line) {
            const std::string text = line;
            const std::string tag =
                std::string("[ ") + CPlatformCommunicationProtocols::kModule + " ] ";
            const size_t at = text.find(tag);
            if (at == std::string::npos) {
                m_Other.push_back(text);
                return;
            }
            std::string message = text.substr(at + tag.size());
            if (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            m_Messages.push_back(message);
        });
    }
    ~ErrorLog() { CEng::SetConsoleEcho({}); }

    const std::vector<std::string>& Messages() const { return m_Messages; }
    const std::vector<std::string>& Other() const { return m_Other; }
    void Clear() { m_Messages.clear(); }

private:
    std::vector<std::string> m_Messages;
    std::vector<std::string> m_Other;
};

// A link for tests: no settings (so no build key), the given port, quit requests counted.
struct TestLink {
    int quits = 0;
    int cursorShown = 0;
    std::unique_ptr<CPlatformCommunicationProtocols> link;

    explicit TestLink(uint16_t port = 0, CPlatformCommunicationProtocols::Options options = {}) {
        options.port = port;
        options.requestQuit = [this] { ++quits; };
        options.showCursor = [this] { ++cursorShown; };
        link = std::make_unique<CPlatformCommunicationProtocols>(std::move(options));
    }
    CPlatformCommunicationProtocols* operator->() { return link.get(); }
};

}  // namespace platformtest
