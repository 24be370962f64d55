#pragma once

#include "JsonValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The server catalogue: SvrList.json in the application directory, held in memory as one
// JsonValue object whose members are the group arrays. The file is rewritten whole after
// every change.
class Catalogue {
public:
    // directory: the application directory, ending with a path separator.
    explicit Catalogue(std::string directory);
    ~Catalogue();

    std::string path() const;       // directory + "SvrList.json"
    std::string legacyPath() const; // directory + "SvrList.ini"
    JsonValue& root() { return *root_; }
    const JsonValue& root() const { return *root_; }

    // Fills root() from SvrList.json, or imports SvrList.ini when the JSON file is absent
    // (which writes the new file once). Raises JsonError when the file cannot be opened or
    // parsed; root() then holds whatever was read before the fault, and the unreadable file is
    // kept under a backup name before the first later save replaces it.
    // Returns a message for the user that does not stop loading (a legacy password that could
    // not be decoded), or "" when there is none.
    std::string LoadCatalogue();

    // Writes doc to SvrList.json in the file format, through a temporary file renamed over the
    // old one, mode 0600. Raises JsonError naming the file and the system's reason; the old
    // file is then untouched.
    void SaveCatalogue(const JsonValue& doc);

    // The tree's order: each group array with its records, in display order.
    using Order = std::vector<std::pair<const JsonValue*, std::vector<const JsonValue*>>>;
    // Writes a new document built from deep copies in that order; root() is not reordered.
    void SaveSortedCatalogue(const Order& order);

    // The first member of root() with exactly that name, or nullptr.
    JsonValue* FindGroupArray(const std::string& name) const;

private:
    std::string ImportLegacyList();
    void keepUnreadableFile();

    std::string directory_;
    std::unique_ptr<JsonValue> root_;
    bool loadFailed_ = false;
};
