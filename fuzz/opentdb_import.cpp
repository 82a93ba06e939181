// Feeds arbitrary bytes to questiondb's import of question exports: the JSON reader, the
// encodings it decodes and the conversion into a question source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/questiondb/Import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    std::string source;
    std::string error;
    qimport::ImportResult result;
    qimport::ConvertOpenTdb(json, source, result, &error);
    return 0;
}
