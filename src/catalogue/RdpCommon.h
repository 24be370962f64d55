#pragma once

#include "IniFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The legacy server list SvrList.ini of the program's earlier versions, read into memory once
// so that it can be turned into a catalogue. Texts are UTF-8.

struct TSvrGroup {
    std::int32_t GroupId = -1; // the number N of the section "GroupItem" + N
    std::string GroupName;
};

struct TClientSettings {
    std::string Server;
    std::int32_t Port = 3389;
    std::string Domain;
    std::string User;
    std::string Password; // decoded clear text
    std::int32_t Width = 1024;
    std::int32_t Height = 768;
    bool FullScreen = false;
    std::int32_t ColorDepth = 24;
    std::string Description; // never filled: the remark goes to TSvrItem::Description
};

struct TSvrItem {
    std::int32_t Id = 0; // the number N of the section "ServerItem" + N
    TClientSettings ClntSett;
    TSvrGroup Group; // the group as resolved when the server was read
    std::string Description;
};

using TSvrGroups = std::vector<TSvrGroup>;
using TSvrList = std::vector<TSvrItem>;

// The legacy store: the INI file and the two lists read from it, each loaded on first use.
class RdpCommon {
public:
    // The key of the stored passwords; each byte of the clear text is XORed with it in turn.
    static constexpr std::array<std::uint8_t, 8> kPasswordKey = {0x5A, 0x3C, 0x96, 0xE1,
                                                                 0x27, 0x4B, 0xD8, 0x0F};

    explicit RdpCommon(const std::string& iniPath);
    explicit RdpCommon(IniFile ini);

    // The group list, loaded from "MISC"/"MaxGroupID" and the "GroupItem" + N sections.
    const TSvrGroups& groups();
    // The server list, loaded from "MISC"/"MaxServerId" and the "ServerItem" + N sections;
    // loads the group list first.
    const TSvrList& servers();
    // The first group with that id, else a group with id -1 named "*".
    TSvrGroup FindGroup(std::int32_t groupId);

    // Two hexadecimal digits per character, each XORed with the key (wrapping after 8 pairs);
    // an odd last character is ignored. The characters are U+0000 to U+00FF, returned as
    // UTF-8. A pair that is not hexadecimal raises JsonError "'$XY' is not a valid integer
    // value".
    static std::string DecodePassword(const std::string& stored);

    // The first password that could not be decoded while the servers were read (that server
    // got an empty password), or "".
    const std::string& passwordError() const { return passwordError_; }

private:
    void loadGroups();
    void loadServers();

    IniFile ini_;
    std::unique_ptr<TSvrGroups> groups_;
    std::unique_ptr<TSvrList> servers_;
    std::string passwordError_;
};
