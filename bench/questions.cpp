// Question bank: loading a 20,000-question database and picking questions from it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Eng.h"
#include "game/play/QuestionBank.h"
#include "game/play/QuestionDatabase.h"
#include "game/play/QuestionSelection.h"

namespace {

// The questions are dealt round-robin over the groups built in Groups(), so every group receives
// some; the same count also drives the archive and the keystream benchmarks through the size of
// the file written from it.
constexpr int kQuestions = 20000;
// Used twice, so the two must stay the same string: handed to the packer through its environment
// when the archive is built, and given to the bank when it loads that archive.
const char* const kPassword = "bench-archive-pass!!";

// 20,000 questions spread over the 47 groups the game asks for, with texts of typical length.
std::vector<questiondb::Group> Groups() {
    // One group for each category and each sub-level from 1 to that category's maximum, in
    // category order; the records are filled in below.
    std::vector<questiondb::Group> groups;
    for (int c = 0; c < questiondb::kCategoryCount; ++c) {
        for (int s = 1; s <= questiondb::MaxSubLevelOf(c); ++s) {
            groups.push_back({questiondb::GroupName(questiondb::kCategoryNames[c], s), {}});
        }
    }
    // Question i goes to group i % groups.size(); with 47 groups, 20,000 = 47 × 425 + 25, so the
    // first 25 groups hold 426 questions and the other 22 hold 425.
    for (int i = 0; i < kQuestions; ++i) {
        auto& group = groups[static_cast<size_t>(i) % groups.size()];
        // Five fields per record: the question, its right answer, then three wrong ones; the pick
        // benchmarks read field 0, the question text.
        group.records.push_back({"Which of these is question number " + std::to_string(i) +
                                     " of the benchmark, in the usual length?",
                                 "Answer " + std::to_string(i), "A wrong answer",
                                 "Another wrong one", "The third wrong answer"});
    }
    return groups;
}

// The scratch folder with the database (and the archive), removed when the program ends.
struct ScratchFolder {
    std::string path;
    // Runs at static destruction, after every benchmark; the error_code overload of remove_all
    // reports failure there instead of throwing from a destructor.
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove_all(path, ignored);
        }
    }
} g_Scratch;

// Built lazily on the first call and reused by every benchmark in the process; the process id in
// the folder name keeps runs on the same machine apart.
const std::string& Folder() {
    if (g_Scratch.path.empty()) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("gb-bench-questions-" + std::to_string(getpid())))
                                     .string();
        std::filesystem::create_directories(path);
        // Key bytes are i * 131 + 17 cut to 8 bits: i = 0 gives 17, i = 1 gives 148, i = 2 gives
        // 279 - 256 = 23. BM_SubtractKeystream rebuilds the same key.
        std::vector<uint8_t> key(256);
        for (size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<uint8_t>(i * 131 + 17);
        }
        const std::vector<uint8_t> bytes = questiondb::WriteDatabase(Groups(), key);
        // The file is named DataFile because both loaders and the packer command expect that name
        // inside the scratch folder.
        std::ofstream(path + "/DataFile", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // The path is recorded only after the file is written, so an earlier call that stopped
        // partway leaves it empty and the next call builds again.
        g_Scratch.path = path;
    }
    return g_Scratch.path;
}

std::string Packer() {
    // The packer is looked for beside the running benchmark binary, found through the Linux
    // /proc/self/exe link.
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / "dpkpack").string();
}

void BM_LoadPlainFile(benchmark::State& state) {
    const std::string path = Folder() + "/DataFile";
    for (auto _ : state) {
        // A fresh bank each iteration, so every pass pays the whole load; the null password marks
        // the plain, unpacked file.
        QuestionBank bank;
        if (!bank.Load(path.c_str(), nullptr)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(bank.TotalQuestions());
    }
    // Throughput is iterations times the file's size on disk, so it reads as plain-file bytes per
    // second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadPlainFile)->Unit(benchmark::kMillisecond);

void BM_LoadEncryptedArchiveMember(benchmark::State& state) {
    const std::string archive = Folder() + "/data1.dpk";
    // The archive is packed at most once per scratch folder; a later run of this benchmark in the
    // same process reuses it.
    if (!std::filesystem::exists(archive)) {
        if (!std::filesystem::exists(Packer())) {
            state.SkipWithError("the archive packer (dpkpack) is not built");
            return;
        }
        // The password reaches the packer through DPK_PASSWORD rather than the command line; -C
        // makes the member's stored name the bare DataFile, and the packer's output is discarded.
        const std::string command = "DPK_PASSWORD='" + std::string(kPassword) + "' '" + Packer() +
                                    "' create --encrypt-headers -C '" + Folder() + "' '" + archive +
                                    "' DataFile >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("packing the archive failed");
            return;
        }
    }
    for (auto _ : state) {
        QuestionBank bank;
        if (!bank.Load(archive.c_str(), kPassword)) {
            state.SkipWithError("load from the archive failed");
            break;
        }
        benchmark::DoNotOptimize(bank.TotalQuestions());
    }
}
BENCHMARK(BM_LoadEncryptedArchiveMember)->Unit(benchmark::kMillisecond);

// 10,000 picks per iteration over a whole game's range of levels and question numbers.
void BM_PickQuestion10000(benchmark::State& state) {
    QuestionBank bank;
    if (!bank.Load((Folder() + "/DataFile").c_str(), nullptr)) {
        state.SkipWithError("load failed");
        return;
    }
    // A fixed random state, so each run makes the same sequence of picks and results can be
    // compared.
    CEng::SetRandomState(12345);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            questions::QuestionPicked picked;
            // The first field cycles 0 to 4 and the second 0 to 13; i = 17 asks for {2, 3}, and
            // the pairs repeat every 70 picks.
            const questions::QuestionRequest request{i % 5, static_cast<uint32_t>(i % 14),
                                                     questions::kNotForced};
            if (!PickQuestion(bank, request, picked)) {
                state.SkipWithError("pick failed");
                // return, not break, since a break would only leave the inner loop and the outer
                // one would go on.
                return;
            }
            benchmark::DoNotOptimize(bank.Field(0));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_PickQuestion10000)->Unit(benchmark::kMillisecond);

// The same picks without the journal's counting: the bank's own share of a pick.
void BM_PickQuestionWithoutJournal10000(benchmark::State& state) {
    QuestionBank bank;
    if (!bank.Load((Folder() + "/DataFile").c_str(), nullptr)) {
        state.SkipWithError("load failed");
        return;
    }
    questions::SetQuestionJournal(nullptr);
    CEng::SetRandomState(12345);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            questions::QuestionPicked picked;
            const questions::QuestionRequest request{i % 5, static_cast<uint32_t>(i % 14),
                                                     questions::kNotForced};
            if (!PickQuestion(bank, request, picked)) {
                state.SkipWithError("pick failed");
                return;
            }
            benchmark::DoNotOptimize(bank.Field(0));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_PickQuestionWithoutJournal10000)->Unit(benchmark::kMillisecond);

// Unscrambling a body the size of the 20,000-question database with a 256-byte key.
void BM_SubtractKeystream(benchmark::State& state) {
    // The buffer matches the database file's size (so Folder() is built first) and holds a
    // constant byte, since only the length matters for the cost.
    const std::vector<uint8_t> original(std::filesystem::file_size(Folder() + "/DataFile"), 0x5A);
    std::vector<uint8_t> key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(i * 131 + 17);
    }
    // The buffer is never reset: each pass transforms the previous pass's output.
    std::vector<uint8_t> buffer = original;
    for (auto _ : state) {
        // Passed by pointer and set back to 0 before every pass, so each pass starts again at the
        // same place in the key.
        int32_t position = 0;
        CEng::SubtractKeystream(buffer.data(), static_cast<int32_t>(buffer.size()), key.data(),
                                static_cast<int32_t>(key.size()), &position);
        benchmark::DoNotOptimize(buffer.data());
        // Forces the writes into the buffer to count as observed, so the transform cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_SubtractKeystream)->Unit(benchmark::kMicrosecond);

}  // namespace
