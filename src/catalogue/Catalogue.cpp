#include "Catalogue.h"

#include "JsonReader.h"
#include "JsonWriter.h"
#include "RdpCommon.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kDefaultGroup = "*";

std::string systemReason(int error) {
    return std::strerror(error);
}

// Writes all bytes, going on after short writes and interruptions; false with errno set.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

Catalogue::Catalogue(std::string directory)
    : directory_(std::move(directory)), root_(std::make_unique<JsonValue>()) {
    root_->setObject();
}

Catalogue::~Catalogue() = default;

std::string Catalogue::path() const {
    return directory_ + "SvrList.json";
}

std::string Catalogue::legacyPath() const {
    return directory_ + "SvrList.ini";
}

std::string Catalogue::LoadCatalogue() {
    root_->setKind(JsonValue::Kind::Empty);
    root_->setObject();
    loadFailed_ = false;
    struct stat info {};
    if (::stat(path().c_str(), &info) != 0 && errno == ENOENT) {
        return ImportLegacyList();
    }
    try {
        JsonReader::loadFile(path(), *root_);
    } catch (const JsonError&) {
        loadFailed_ = true;
        throw;
    }
    return {};
}

void Catalogue::SaveCatalogue(const JsonValue& doc) {
    const std::string target = path();
    // The text is formed first: nothing on disk changes unless it is complete.
    const std::string bytes = JsonWriter::format(doc);
    if (loadFailed_) {
        keepUnreadableFile();
    }
    // Saved through a temporary file in the same folder, flushed and renamed over the old
    // one, so that a crash or a full disk never leaves half a catalogue.
    const std::string temporary = target + ".tmp";
    auto fail = [&](const std::string& what, int error, int fd) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.c_str());
        throw JsonError("Cannot save \"" + target + "\": " + what + systemReason(error));
    };
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EISDIR || error == ELOOP) {
            // Not ours to remove: something else sits under the temporary file's name.
            throw JsonError("Cannot save \"" + target + "\": cannot create \"" + temporary +
                            "\": " + systemReason(error));
        }
        fail("", error, -1);
    }
    // The file holds clear-text passwords: readable by its owner only, whatever the umask.
    if (::fchmod(fd, 0600) != 0) {
        fail("", errno, fd);
    }
    if (!writeAll(fd, bytes)) {
        fail("", errno, fd);
    }
    if (::fsync(fd) != 0) {
        fail("", errno, fd);
    }
    if (::close(fd) != 0) {
        fail("", errno, -1);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("", errno, -1);
    }
    // Makes the rename itself durable; a failure here no longer endangers either file.
    const int directoryFd =
        ::open(directory_.empty() ? "." : directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
}

void Catalogue::keepUnreadableFile() {
    // A file that could not be read is never replaced silently: it stays beside the new one
    // under a name that says why. A hard link keeps the original name in place until the
    // rename of the new file succeeds.
    const std::string source = path();
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            loadFailed_ = false; // nothing left to keep
            return;
        }
        throw JsonError("Cannot keep the unreadable catalogue \"" + source +
                        "\": " + systemReason(errno));
    }
    const std::string base = source + ".unreadable-" + timestamp();
    for (int attempt = 0;; ++attempt) {
        const std::string backup = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (::link(source.c_str(), backup.c_str()) == 0) {
            break;
        }
        const int error = errno;
        if (error == EEXIST && attempt < 100) {
            continue;
        }
        throw JsonError("Cannot keep the unreadable catalogue \"" + source + "\" as \"" + backup +
                        "\": " + systemReason(error));
    }
    loadFailed_ = false;
}

void Catalogue::SaveSortedCatalogue(const Order& order) {
    JsonValue sorted;
    sorted.setObject();
    for (const auto& [group, records] : order) {
        JsonValue* array = sorted.add(group->name());
        array->setArray();
        for (const JsonValue* record : records) {
            array->add(record->copy());
        }
    }
    SaveCatalogue(sorted);
}

JsonValue* Catalogue::FindGroupArray(const std::string& name) const {
    // Exact comparison over every member: unlike JsonValue::find, an empty name is a name
    // here, since a legacy group may have had one.
    for (const auto& member : root_->children()) {
        if (member->name() == name) {
            return member.get();
        }
    }
    return nullptr;
}

std::string Catalogue::ImportLegacyList() {
    RdpCommon legacy(legacyPath());
    const TSvrGroups& groups = legacy.groups();
    const TSvrList& servers = legacy.servers();

    root_->setKind(JsonValue::Kind::Empty);
    root_->setObject();
    JsonValue* defaultGroup = root_->add(kDefaultGroup);
    defaultGroup->setArray();
    for (const TSvrGroup& group : groups) {
        root_->add(group.GroupName)->setArray();
    }
    for (const TSvrItem& item : servers) {
        const std::string& groupName =
            item.Group.GroupId == -1 ? kDefaultGroup : item.Group.GroupName;
        JsonValue* target = FindGroupArray(groupName);
        if (target == nullptr) {
            target = root_->add(groupName);
            target->setArray();
        }
        const TClientSettings& settings = item.ClntSett;
        JsonValue* record = target->add();
        record->setObject();
        record->add("server")->setString(settings.Server);
        record->add("user")->setString(settings.User);
        record->add("port")->setInteger(settings.Port);
        record->add("domain")->setString(settings.Domain);
        record->add("password")->setString(settings.Password);
        record->add("width")->setInteger(settings.Width);
        record->add("height")->setInteger(settings.Height);
        record->add("fullscreen")->setBoolean(settings.FullScreen);
        record->add("colordeepth")->setInteger(settings.ColorDepth);
        record->add("description")->setString(item.Description);
    }
    if (defaultGroup->count() == 0) {
        root_->remove(defaultGroup);
    }
    SaveCatalogue(*root_);
    return legacy.passwordError();
}
