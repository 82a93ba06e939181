// Archive reading speed: a scene's worth of members pulled one by one from an encrypted archive
// with encrypted headers (as the loaders do, each extraction walking from the first entry),
// compared with reading the same bytes from plain files plus one key derivation; and one large
// member, decryption and checksum included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/RarCrypto.h"
#include "engine/assets/RarWriter.h"

namespace {

constexpr int kSceneMembers = 200;
constexpr size_t kSceneMemberSize = 16 * 1024;
constexpr size_t kLargeMember = 5 * 1024 * 1024;
constexpr const char* kPassword = "Bench-Password-12345";

std::vector<uint8_t> Bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 7;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

std::string MemberName(int i) {
    return "scene/Item" + std::to_string(i) + ".tga";
}

// Builds the archives and plain copies once per process.
struct Fixture {
    std::filesystem::path dir;
    std::string scene;
    std::string large;

    Fixture() {
        dir = std::filesystem::temp_directory_path() /
              ("gb_bench_archives." + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "plain/scene");
        scene = (dir / "scene.dpk").string();
        large = (dir / "large.dpk").string();
        CRarWriter::Options options;
        options.password = kPassword;
        options.encryptHeaders = true;
        CRarWriter writer;
        writer.Open(scene, options);
        for (int i = 0; i < kSceneMembers; ++i) {
            const auto bytes = Bytes(kSceneMemberSize, i);
            writer.AddMember(MemberName(i), bytes.data(), bytes.size());
            if (FILE* f = fopen((dir / "plain" / MemberName(i)).c_str(), "wb")) {
                fwrite(bytes.data(), 1, bytes.size(), f);
                fclose(f);
            }
        }
        writer.Close();
        CRarWriter big;
        big.Open(large, options);
        const auto bytes = Bytes(kLargeMember, 99);
        big.AddMember("video/Intro.m2v", bytes.data(), bytes.size());
        big.Close();
        // Shipped archives are old files; the reader keeps decoded headers only of files that
        // have not changed in the last seconds.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(scene, past);
        std::filesystem::last_write_time(large, past);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

// The scene load: every member by name, the key derived afresh once per load.
void BM_SceneLoadFromArchive(benchmark::State& state) {
    Fixture& files = Files();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        rar::ClearKeyCache();
        for (int i = 0; i < kSceneMembers; ++i) {
            if (!ExtractArchiveMember(files.scene.c_str(), MemberName(i).c_str(), kPassword,
                                      kLoaderCommentBufferSize, out)) {
                state.SkipWithError("extraction failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kSceneMembers * kSceneMemberSize);
}
BENCHMARK(BM_SceneLoadFromArchive)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes from plain files.
void BM_SceneLoadFromDisk(benchmark::State& state) {
    Fixture& files = Files();
    std::vector<uint8_t> out(kSceneMemberSize);
    for (auto _ : state) {
        for (int i = 0; i < kSceneMembers; ++i) {
            FILE* f = fopen((files.dir / "plain" / MemberName(i)).c_str(), "rb");
            if (f == nullptr || fread(out.data(), 1, out.size(), f) != out.size()) {
                state.SkipWithError("read failed");
                return;
            }
            fclose(f);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kSceneMembers * kSceneMemberSize);
}
BENCHMARK(BM_SceneLoadFromDisk)->Unit(benchmark::kMillisecond);

// One key derivation at the packer's iteration count.
void BM_KeyDerivation(benchmark::State& state) {
    rar::Salt salt{};
    for (auto _ : state) {
        rar::ClearKeyCache();
        ++salt[0];
        benchmark::DoNotOptimize(rar::DeriveKeys(kPassword, salt, rar::kDefaultKdfCount));
    }
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

// One 5 MB member (key cached, as after the first member of a load).
void BM_LargeMember(benchmark::State& state) {
    Fixture& files = Files();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!ExtractArchiveMember(files.large.c_str(), "video/Intro.m2v", kPassword,
                                  kLoaderCommentBufferSize, out)) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kLargeMember);
}
BENCHMARK(BM_LargeMember)->Unit(benchmark::kMillisecond);

}  // namespace
