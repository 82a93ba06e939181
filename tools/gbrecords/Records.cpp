/*
 * Shared helpers of the gbrecords commands: money and date text, Latin-1 to UTF-8, reading a
 * record file and turning a decoder's status into a one-line stderr message, finding the journal
 * and run marker beside a record, and running work inside a scratch folder. The commands call
 * ReadRecordFile and then Explain on the decoder's status, and JournalBeside chains the same two
 * for the journal.
 */
#include "tools/gbrecords/Records.h"

#include <stdlib.h>

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "engine/core/AtomicFile.h"
#include "engine/core/Boot.h"
#include "engine/core/OutputFile.h"
#include "engine/services/Journal.h"

namespace gbrecords {

// Money as this tool shows it everywhere: whole pence.
std::string Pence(int64_t pence) {
    return std::to_string(pence) + "p";
}

// "YYYY-MM-DD HH:MM:SS", the one date style of the tool's reports.
std::string DateText(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                     unsigned second) {
    char text[64];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute,
             second);
    return text;
}

std::string Utf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        // Latin-1 bytes are the code points U+0000 to U+00FF, so each byte from 0x80 up needs
        // exactly two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9 (0xC0 | 3, 0x80 | 0x29).
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xc0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return out;
}

bool ReadRecordFile(const char* path, std::vector<uint8_t>& bytes) {
    // A "no such file" problem is let through so that ReadWholeFile reports it as Missing; every
    // other input problem is printed and refused here.
    if (const std::string problem = FileCheck::InputProblem(path);
        !problem.empty() && problem != "no such file") {
        fprintf(stderr, "gbrecords: %s: %s\n", path, problem.c_str());
        return false;
    }
    switch (AtomicFile::ReadWholeFile(path, bytes)) {
        case AtomicFile::EReadResult::Read:
            return true;
        case AtomicFile::EReadResult::Missing:
            fprintf(stderr, "gbrecords: %s: no such file\n", path);
            return false;
        case AtomicFile::EReadResult::TooLarge:
            fprintf(stderr, "gbrecords: %s: damaged: far too large for a record file\n", path);
            return false;
        case AtomicFile::EReadResult::Failed:
            break;
    }
    fprintf(stderr, "gbrecords: %s: cannot be read\n", path);
    return false;
}

bool Explain(const char* path, ERecordStatus status, const char* kind) {
    switch (status) {
        case ERecordStatus::Loaded:
            return true;
        case ERecordStatus::Foreign:
            fprintf(stderr, "gbrecords: %s: foreign: not a Gravebeat %s file\n", path, kind);
            return false;
        case ERecordStatus::Damaged:
            fprintf(stderr, "gbrecords: %s: damaged: truncated or holding a length out of range\n",
                    path);
            return false;
        case ERecordStatus::Missing:
            break;
    }
    // Missing, and any status not listed above, both print "no such file".
    fprintf(stderr, "gbrecords: %s: no such file\n", path);
    return false;
}

std::filesystem::path FolderOf(const char* path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "x.dat" has an empty parent, which becomes "." so that paths joined onto
    // it stay relative to the current folder.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool JournalBeside(const char* path, CJournal& journal, bool& present) {
    const std::string journalPath = (FolderOf(path) / CJournal::kFileName).string();
    std::error_code error;
    // An error from exists counts as no journal, and no journal is a success with present false,
    // leaving journal untouched.
    present = std::filesystem::exists(journalPath, error);
    if (!present) {
        return true;
    }
    std::vector<uint8_t> bytes;
    return ReadRecordFile(journalPath.c_str(), bytes) &&
           Explain(journalPath.c_str(), journal.LoadImage(bytes), "journal");
}

int32_t JournalSub(const CJournal& journal, const char* category, const char* subName) {
    const std::vector<SJournalEntry>* entries = journal.GetEntries(category);
    // The scan starts at index 1, so a category's first entry is never matched. Names compare
    // case-insensitively, the first match wins, and 0 comes back for no match or no such category.
    for (size_t i = 1; entries != nullptr && i < entries->size(); ++i) {
        if (strcasecmp((*entries)[i].subName.c_str(), subName) == 0) {
            return (*entries)[i].value;
        }
    }
    return 0;
}

bool GameRunsBeside(const char* path, bool say) {
    const std::filesystem::path marker = FolderOf(path) / "output" / kMarkerName;
    std::error_code error;
    // An error from exists is treated as no marker, so the game counts as not running.
    if (!std::filesystem::exists(marker, error)) {
        return false;
    }
    if (!say) {
        return true;
    }
    // A running game keeps its records in memory and would write over the settlement, and what
    // it records meanwhile could be lost from the file.
    fprintf(stderr,
            "gbrecords: %s: the game is running in this folder (or stopped without closing: "
            "start it and close it once): %s exists; nothing changed\n",
            path, marker.c_str());
    return true;
}

bool InScratchFolder(const std::function<void(const std::string& scratch)>& work) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gbrecords-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    const std::filesystem::path home = std::filesystem::current_path();
    std::error_code error;
    std::filesystem::current_path(pattern, error);
    // work runs only when the change of folder succeeded. The previous working folder is restored
    // before remove_all deletes the scratch folder with everything in it, and true is returned
    // once the folder was made, whether or not work ran.
    if (!error) {
        work(pattern);
        std::filesystem::current_path(home, error);
    }
    std::filesystem::remove_all(pattern, error);
    return true;
}

}  // namespace gbrecords
