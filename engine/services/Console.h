// Console: the developer and operator console. Lines are printed into it (start-up notices,
// device information, every reported error) and commands typed into it take screenshots, show
// broadcast messages, read and set payout handles, export the journal, hide it and quit.
//
// This is the console's model: commands, execution, history, the typed line and the screenshot
// names. A view (the 3D library's GUI window, or the plain-window overlay) shows it; the services
// it commands (payout handles, journal, screenshot writer) are handed in by the engine boot.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Console {
public:
    static constexpr size_t kMaxLine = 4096;
    static constexpr size_t kHistorySize = 10;
    static constexpr size_t kHistoryLineLength = 255;
    static constexpr size_t kMaxTyped = 50;
    // Printed lines kept (and shown in the window): the latest ones. A cabinet runs for weeks and
    // every reported error is printed here too.
    static constexpr size_t kKeptLines = 1000;
    static constexpr const char* kUnknownCommand = "Unknown command.";
    static constexpr const char* kBanner =
        "*** BROADCAST MESSAGE *** BROADCAST MESSAGE *** BROADCAST MESSAGE ***";

    using Handler = std::function<void(const char* line)>;

    // What the built-in commands act on. Missing services make their commands print a failure.
    struct Services {
        std::function<bool(const char* name, float* value)> getHandle;
        std::function<bool(const char* name, float value)> setHandle;
        // Exports the journal (merging `mergeFile` when not null); true on success.
        std::function<bool(const char* mergeFile)> exportJournal;
        // Writes the picture taken when the console was opened; true on success.
        std::function<bool(const std::string& path)> writeScreenshot;
        // Where "output/journal.txt" lives (the data folder).
        std::function<std::string()> dataFolder;
    };

    // How the console is shown. The view gets every printed line and the visibility.
    struct View {
        std::function<void(const std::string& line)> appendLine;
        std::function<void(bool visible)> setVisible;
    };

    // Builds the console: registers the built-in commands and prints the start-up lines.
    static void Create(Services services, View view);
    static void Destroy();
    static bool Exists();

    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static bool AddCommand(const char* name, Handler handler, const char* syntax);
    // Runs the first command whose name starts with the line's first word (ignoring case).
    static bool Execute(const char* line);
    // Executes a typed line: prints "Unknown command." when nothing ran; stores it in the history.
    static void Submit(const std::string& line);

    static void Show();
    static void Hide();
    static bool IsVisible();
    static void Toggle();

    // The plain-window console's typed line.
    static void TypeCharacter(char c);
    static void Backspace();
    // Enter: the typed line is lower-cased, submitted and cleared.
    static void Enter();
    static const std::string& TypedLine();

    // History recall: up gives the oldest entry and makes it the newest; down the reverse.
    static std::string HistoryUp();
    static std::string HistoryDown();
    static const std::deque<std::string>& History();

    static const std::vector<std::string>& Lines();
    static size_t CommandCount();

    // "ScreenShots/Screen%03d.<ext>": the first free number; `word` is the typed extension.
    static std::string NextScreenshotName(const std::string& word);
};
