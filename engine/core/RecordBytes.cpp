// Record file helpers that need no inlining.
#include "engine/core/RecordBytes.h"

#include "engine/core/AtomicFile.h"

// A value outside the four enumerators falls through to "unknown".
const char* RecordStatusName(ERecordStatus status) {
    switch (status) {
        case ERecordStatus::Loaded:
            return "loaded";
        case ERecordStatus::Missing:
            return "missing";
        case ERecordStatus::Foreign:
            return "foreign";
        case ERecordStatus::Damaged:
            return "damaged";
    }
    return "unknown";
}

SRecordKey SRecordKey::Draw() {
    SRecordKey key;
    // The draws happen in a fixed order: length, then position, then one draw per byte. Changing
    // that order changes every key drawn from the same generator state.
    const uint32_t length = 32 + CEng::Random(224);
    key.position = static_cast<int32_t>(CEng::Random(length));
    key.bytes.resize(length);
    for (uint8_t& b : key.bytes) {
        b = static_cast<uint8_t>(CEng::Random(256));
    }
    return key;
}

void KeepDamagedRecord(const char* module, const std::string& path,
                       const std::vector<uint8_t>& bytes) {
    // An empty buffer means there is nothing to keep, so only the report is made. LoadRecordFile
    // passes one for oversized files.
    if (bytes.empty()) {
        CEng::ReportError(module, "%s is damaged", path.c_str());
        return;
    }
    const std::string copy = path + ".damaged";
    // The copy's success only changes the wording of the report. The load result is unaffected.
    const bool kept = AtomicFile::WriteWholeFile(copy, bytes);
    CEng::ReportError(module, "%s is damaged; %s", path.c_str(),
                      kept ? ("its bytes are kept in " + copy).c_str() : "it could not be kept");
}

ERecordStatus LoadRecordFile(
    const char* module, const std::string& path,
    const std::function<ERecordStatus(const std::vector<uint8_t>&)>& decode,
    const std::function<void()>& unread) {
    std::vector<uint8_t> bytes;
    switch (AtomicFile::ReadWholeFile(path, bytes)) {
        case AtomicFile::EReadResult::Read:
            break;
        case AtomicFile::EReadResult::TooLarge:
            KeepDamagedRecord(module, path, {});
            unread();
            return ERecordStatus::Damaged;
        case AtomicFile::EReadResult::Missing:
        // A read failure and an absent file both count as Missing, and both run `unread`.
        case AtomicFile::EReadResult::Failed:
            unread();
            return ERecordStatus::Missing;
    }
    const ERecordStatus status = decode(bytes);
    // Only Damaged files are kept aside. Foreign files are not copied.
    if (status == ERecordStatus::Damaged) {
        KeepDamagedRecord(module, path, bytes);
    }
    return status;
}
