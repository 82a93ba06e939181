// Console model: commands with prefix matching, built-in handlers, history and typed line.
#include "engine/services/Console.h"
#include "engine/core/TextUtil.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "engine/core/ConsoleSink.h"
#include "engine/core/Eng.h"
#include "engine/core/MessageBox.h"

namespace {

// `name` is matched by case-insensitive prefix in Execute. `syntax` is shown by Help and is empty
// when none was given.
struct Command {
    std::string name;
    std::string syntax;
    Console::Handler handler;
};

// All console state lives in one function-local static. Destroy resets it by assigning a fresh
// State, which also clears the history and the typed line.
struct State {
    bool exists = false;
    bool visible = false;
    bool busy = false;
    Console::Services services;
    Console::View view;
    std::vector<Command> commands;
    std::vector<std::string> lines;
    std::deque<std::string> history;
    std::string typed;
};

State& S() {
    static State state;
    return state;
}

// Returns what follows the first `skip` characters, or an empty string when the line is no longer
// than that.
std::string After(const char* line, size_t skip) {
    const size_t length = strlen(line);
    return length > skip ? std::string(line + skip) : std::string();
}

void AppendLine(const std::string& line) {
    std::vector<std::string>& lines = S().lines;
    // Drops just enough of the oldest lines that, after the push, exactly kKeptLines remain. A
    // full list loses its single oldest line.
    if (lines.size() >= Console::kKeptLines) {
        lines.erase(lines.begin(),
                    lines.begin() + static_cast<long>(lines.size() - Console::kKeptLines + 1));
    }
    lines.push_back(line);
    if (S().view.appendLine) {
        S().view.appendLine(line);
    }
}

void SaveScreen(const char* line) {
    char command[64] = {}, word[64] = {};
    // The second word picks the image format. When it is missing it stays empty, and
    // NextScreenshotName then chooses "jpg".
    sscanf(line, "%63s %63s", command, word);
    const std::string name = Console::NextScreenshotName(word);
    const bool ok = S().services.writeScreenshot && S().services.writeScreenshot(name);
    if (ok) {
        Console::Print("\"%s\" saved.", name.c_str());
    } else {
        CEng::ReportError("Console", "FAILED to write image \"%s\".", name.c_str());
    }
}

void Message(const char* line) {
    Console::Print("%s", "");
    Console::Print("%s", Console::kBanner);
    Console::Print("%s", "");
    // Eight characters are skipped, the length of "Message" plus one space.
    Console::Print("%s", After(line, 8).c_str());
    Console::Print("%s", "");
    Console::Print("%s", Console::kBanner);
    Console::Print("%s", "");
}

void Alert(const char* line) {
    // Six characters are skipped, the length of "Alert" plus one space.
    ShowMessageBox("Boardcast Alert", After(line, 6).c_str());
}

void Handle(const char* line) {
    char command[256] = {}, operation[256] = {}, name[256] = {};
    float value = 0.0f;
    // A value that is not given stays 0. For "get", the service writes the current value into
    // `value`. The result line is printed whatever the operation was.
    sscanf(line, "%255s %255s %255s %f", command, operation, name, &value);
    const Console::Services& services = S().services;
    if (strcmp(operation, "set") == 0 && services.setHandle) {
        services.setHandle(name, value);
    } else if (strcmp(operation, "get") == 0 && services.getHandle) {
        services.getHandle(name, &value);
    } else {
        Console::Print("Failed to interpret command");
    }
    Console::Print("%s", "");
    Console::Print("Handle \"%s\" = %f", name, static_cast<double>(value));
}

void Dump(const char* line) {
    char command[256] = {}, module[256] = {}, source[256] = {};
    const int words = sscanf(line, "%255s %255s %255s", command, module, source);
    // Only the first seven characters are compared, so any module word that begins with "journal",
    // in any case, is accepted.
    if (strncasecmp(module, "journal", 7) != 0) {
        return;
    }
    if (S().services.exportJournal) {
        // The source path is passed only when the line has a third word. Otherwise it is null.
        S().services.exportJournal(words >= 3 ? source : nullptr);
    }
    const std::string folder =
        S().services.dataFolder ? S().services.dataFolder() : std::string(CEng::DataFolder());
    std::ifstream in(folder + "/output/journal.txt");
    if (!in) {
        CEng::ReportError("Console", "Failed to open journal file for read!");
        return;
    }
    Console::Print("%s", "");
    std::string text;
    while (std::getline(in, text)) {
        // Each journal line is cut to 511 characters before printing.
        if (text.size() > 511) {
            text.resize(511);
        }
        Console::Print("%s", text.c_str());
    }
}

void Help(const char*) {
    Console::Print("%s", "");
    for (const Command& command : S().commands) {
        // Commands are listed in the order they were added, leaving out "help" itself.
        if (command.name == "help") {
            continue;
        }
        if (command.syntax.empty()) {
            Console::Print("%s", command.name.c_str());
        } else {
            Console::Print("%s   -   %s", command.name.c_str(), command.syntax.c_str());
        }
    }
    Console::Print("%s", "");
}

void PrintStartupLines() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    Console::Print("Gravebeat engine (c) 2009-%d the Gravebeat developers.", local.tm_year + 1900);
    Console::Print("3D rendering by the Irrlicht Engine, (c) Nikolaus Gebhardt and contributors.");
    Console::Print("Physics by the Open Dynamics Engine, (c) Russell L. Smith and contributors.");
    Console::Print("MPEG video decoding by libmpeg2, (c) Aaron Holtzman and Michel Lespinasse.");
    Console::Print("Application version, %s", CEng::ApplicationVersion());
}

}  // namespace

void Console::Create(Services services, View view) {
    // Destroy first unhooks any earlier sinks and clears all state, so Create can be called again.
    Destroy();
    State& s = S();
    s.services = std::move(services);
    s.view = std::move(view);
    // Set before the commands are added so that AddCommand's duplicate message can print.
    s.exists = true;
    AddCommand("savescreen", SaveScreen, "<optional:format pathname>");
    AddCommand(
        "reset", [](const char*) {}, nullptr);
    AddCommand(
        "hide", [](const char*) { Console::Hide(); }, nullptr);
    AddCommand(
        "quit",
        [](const char*) {
            Console::Hide();
            CEng::RequestQuit(1);
        },
        nullptr);
    AddCommand(
        "debug", [](const char*) {}, "<on/off>");
    AddCommand("dump", Dump, "<module> <optional:source pathname>");
    AddCommand("Handle", Handle, "<set/get> <name> <value>");
    AddCommand("Message", Message, "<message text>");
    AddCommand("Alert", Alert, "<message text>");
    AddCommand("help", Help, nullptr);
    // Engine parts print here from now on; reported errors are echoed.
    SetConsoleSink([](const char* line) { Console::Print("%s", line); });
    CEng::SetConsoleEcho([](const char* line) {
        std::string text = line;
        // Trailing line breaks are stripped because Print stores whole lines.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        Console::Print("%s", text.c_str());
    });
    PrintStartupLines();
}

void Console::Destroy() {
    if (S().exists) {
        SetConsoleSink(nullptr);
        CEng::SetConsoleEcho(nullptr);
    }
    // Resetting to a fresh State drops services, view, commands, lines and history together.
    S() = State{};
}

bool Console::Exists() {
    return S().exists;
}

void Console::Print(const char* format, ...) {
    // Before Create, or after Destroy, printing does nothing. Longer output is cut to kMaxLine
    // characters.
    if (!S().exists || format == nullptr) {
        return;
    }
    char line[kMaxLine + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLine(line);
}

bool Console::AddCommand(const char* name, Handler handler, const char* syntax) {
    if (name == nullptr || !handler) {
        return false;
    }
    for (const Command& command : S().commands) {
        // Names are compared ignoring case, so "HELP" counts as a duplicate of "help".
        if (strcasecmp(command.name.c_str(), name) == 0) {
            Print("Additional console command ( \"%s\" ) already exists!", name);
            return false;
        }
    }
    S().commands.push_back({name, syntax != nullptr ? syntax : "", std::move(handler)});
    return true;
}

bool Console::Execute(const char* line) {
    if (line == nullptr) {
        return false;
    }
    State& s = S();
    s.busy = true;
    std::string word = Trim(line);
    // Only the first word after trimming is matched, as a case-insensitive prefix of the command
    // names in the order they were added. "he" skips "hide" and "Handle" and runs "help". A word
    // longer than a name does not match it.
    word = word.substr(0, word.find(' '));
    bool ran = false;
    // Commands may add commands: walk by index.
    for (size_t i = 0; i < s.commands.size(); ++i) {
        if (strncasecmp(s.commands[i].name.c_str(), word.c_str(), word.size()) == 0) {
            // A copy is called because the handler may add commands, which could move the vector's
            // elements while it runs.
            const Handler handler = s.commands[i].handler;
            handler(line);
            ran = true;
            break;
        }
    }
    s.busy = false;
    return ran;
}

void Console::Submit(const std::string& line) {
    if (!Execute(line.c_str())) {
        Print("%s", kUnknownCommand);
    }
    std::deque<std::string>& history = S().history;
    // Every submitted line enters the history, unknown commands included, cut to
    // kHistoryLineLength. The oldest entry goes once kHistorySize is exceeded.
    history.push_back(line.substr(0, kHistoryLineLength));
    if (history.size() > kHistorySize) {
        history.pop_front();
    }
}

void Console::Show() {
    S().visible = true;
    if (S().view.setVisible) {
        S().view.setVisible(true);
    }
}

void Console::Hide() {
    S().visible = false;
    if (S().view.setVisible) {
        S().view.setVisible(false);
    }
}

bool Console::IsVisible() {
    return S().visible;
}

void Console::Toggle() {
    IsVisible() ? Hide() : Show();
}

void Console::TypeCharacter(char c) {
    // Typing is ignored while a command runs and once kMaxTyped characters are held.
    if (S().busy || S().typed.size() >= kMaxTyped) {
        return;
    }
    S().typed.push_back(c);
}

void Console::Backspace() {
    if (!S().typed.empty()) {
        S().typed.pop_back();
    }
}

void Console::Enter() {
    // The whole line is lowercased, arguments included, so handle names and message text arrive in
    // lower case.
    std::string line = S().typed;
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    S().typed.clear();
    Submit(line);
}

const std::string& Console::TypedLine() {
    return S().typed;
}

std::string Console::HistoryUp() {
    std::deque<std::string>& history = S().history;
    if (history.empty()) {
        return {};
    }
    // The history is rotated rather than indexed: [a, b, c] returns a and becomes [b, c, a].
    std::string entry = history.front();
    history.pop_front();
    history.push_back(entry);
    S().typed = entry.substr(0, kMaxTyped);
    return entry;
}

std::string Console::HistoryDown() {
    std::deque<std::string>& history = S().history;
    if (history.empty()) {
        return {};
    }
    // The rotation runs the other way: [a, b, c] returns c and becomes [c, a, b].
    std::string entry = history.back();
    history.pop_back();
    history.push_front(entry);
    S().typed = entry.substr(0, kMaxTyped);
    return entry;
}

const std::deque<std::string>& Console::History() {
    return S().history;
}

const std::vector<std::string>& Console::Lines() {
    return S().lines;
}

size_t Console::CommandCount() {
    return S().commands.size();
}

std::string Console::NextScreenshotName(const std::string& word) {
    // A failure here, such as an existing folder, is ignored.
    mkdir("ScreenShots", 0755);
    std::string extension = word;
    const char* kTrim = " \t\r\n.,";
    const size_t first = extension.find_first_not_of(kTrim);
    // Spaces, dots and commas are trimmed from both ends: ".PNG," gives "PNG", which is then
    // lowercased to "png". Anything shorter than three characters becomes "jpg".
    extension = first == std::string::npos
                    ? std::string()
                    : extension.substr(first, extension.find_last_not_of(kTrim) - first + 1);
    if (extension.size() < 3) {
        extension = "jpg";
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first free number wins, giving ScreenShots/Screen000.jpg, then Screen001.jpg and so on.
    // %03d only pads, so numbers past 999 just grow longer.
    for (int number = 0;; ++number) {
        char name[300];
        snprintf(name, sizeof name, "ScreenShots/Screen%03d.%s", number, extension.c_str());
        struct stat st {};
        if (stat(name, &st) != 0) {
            return name;
        }
    }
}
