// Feeds arbitrary bytes to the legacy INI reader as the content of SvrList.ini, loads the
// legacy store from it, and decodes every stored password as well as the input itself.
#include "IniFile.h"
#include "JsonValue.h"
#include "RdpCommon.h"
#include "TextDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkDecoded(const std::string& stored) {
    try {
        const std::string clear = RdpCommon::DecodePassword(stored);
        if (!TextDecoder::isValidUtf8(clear)) {
            std::abort();
        }
    } catch (const JsonError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkDecoded(bytes);
    IniFile ini = IniFile::fromBytes(bytes);
    RdpCommon legacy(std::move(ini));
    for (const TSvrGroup& group : legacy.groups()) {
        if (!TextDecoder::isValidUtf8(group.GroupName)) {
            std::abort();
        }
    }
    for (const TSvrItem& item : legacy.servers()) {
        const TClientSettings& settings = item.ClntSett;
        for (const std::string* text : {&settings.Server, &settings.User, &settings.Domain,
                                        &settings.Password, &item.Description}) {
            if (!TextDecoder::isValidUtf8(*text)) {
                std::abort();
            }
        }
        if (item.Group.GroupName != legacy.FindGroup(item.Group.GroupId).GroupName) {
            std::abort();
        }
    }
    return 0;
}
