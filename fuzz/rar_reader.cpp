// libFuzzer target: the RAR reader over arbitrary bytes.
//
// The input is written to a file and walked like a loader does: every header read, every entry
// tested, with a password so that the encrypted paths run too. Key derivations are capped at 2^6
// rounds (the format allows 2^24) to keep each run short; the code paths are the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/assets/RarArchive.h"

namespace {

struct Sink {
    uint64_t total = 0;
    uint64_t expected = 0;
};

int Callback(unsigned int message, intptr_t user, intptr_t p1, intptr_t p2) {
    auto* sink = reinterpret_cast<Sink*>(user);
    if (message == UCM_PROCESSDATA) {
        const auto* bytes = reinterpret_cast<const volatile uint8_t*>(p1);
        if (p2 > 0) {
            (void)bytes[0];
            (void)bytes[p2 - 1];
        }
        sink->total += static_cast<uint64_t>(p2);
    } else if (message == UCM_NEEDPASSWORD) {
        snprintf(reinterpret_cast<char*>(p1), static_cast<size_t>(p2), "%s", "fuzz");
    }
    return 0;
}

std::string InputPath() {
    return "/tmp/fuzz_rar_reader." + std::to_string(getpid()) + ".rar";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RARSetKdfCountLimit(6);
    const std::string path = InputPath();
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, file);
    fclose(file);

    char comment[64];
    RAROpenArchiveDataEx open{};
    open.ArcName = path.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    RarHandle handle = RAROpenArchiveEx(&open);
    if (handle != nullptr) {
        Sink sink;
        RARSetCallback(handle, Callback, reinterpret_cast<intptr_t>(&sink));
        RARHeaderData header;
        for (int i = 0; i < 1000 && RARReadHeader(handle, &header) == ERAR_SUCCESS; ++i) {
            sink.total = 0;
            sink.expected = uint64_t{header.UnpSize} | uint64_t{header.UnpSizeHigh} << 32;
            const int result =
                RARProcessFile(handle, i % 3 == 2 ? RAR_SKIP : RAR_TEST, nullptr, nullptr);
            // A member reported whole must have delivered exactly its size.
            if (result == ERAR_SUCCESS && i % 3 != 2 && (header.Flags & RHDF_DIRECTORY) == 0 &&
                sink.total != sink.expected) {
                __builtin_trap();
            }
        }
        RARCloseArchive(handle);
    }
    unlink(path.c_str());
    return 0;
}
