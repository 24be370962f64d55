// Feeds arbitrary bytes to the catalogue reader as the content of SvrList.json. Whatever it
// accepts must survive the writer and read back to the same bytes.
#include "JsonReader.h"
#include "JsonValue.h"
#include "JsonWriter.h"
#include "TextDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = TextDecoder::toUtf8(bytes);
    if (!TextDecoder::isValidUtf8(text)) {
        std::abort();
    }
    JsonValue root;
    try {
        JsonReader::parse(text, root);
    } catch (const JsonParseError& error) {
        if (error.line() == 0 || error.column() == 0) {
            std::abort();
        }
        JsonWriter::format(root); // the partial tree must be writable too
        return 0;
    }
    const std::string written = JsonWriter::format(root);
    JsonValue again;
    JsonReader::parse(TextDecoder::toUtf8(written), again);
    if (JsonWriter::format(again) != written) {
        std::abort();
    }
    const std::unique_ptr<JsonValue> copy = root.copy();
    if (JsonWriter::format(*copy) != written) {
        std::abort();
    }
    return 0;
}
