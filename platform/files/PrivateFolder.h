// A folder of the user's own whose files decide what a station flashes: used only where
// the folder and each file in it belong to the user and no other user may write them.
// Every check is made on what was opened (no path looked up twice, no link followed), so
// another user who can write the folder above cannot swap a file in between. On Windows
// "the user's alone" is the owner's SID and an access list that lets no one else write,
// and links are any reparse point (symbolic links, junctions).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class PrivateFolder {
public:
    // Opens `parts` one below the other under `base`, each made where missing (0700, or the
    // user alone);
    // or why one cannot be used, with what to do about it.
    static std::variant<PrivateFolder, std::string> open(const std::filesystem::path& base,
                                                         const std::filesystem::path& parts);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    ~PrivateFolder();

    const std::filesystem::path& path() const { return where; }

    // The first `longest` bytes of the file `name`: nullopt where there is none; why
    // not, with what to do about it, where it is not the user's alone or cannot be read.
    std::variant<std::optional<std::string>, std::string> read(const std::string& name, std::size_t longest) const;
    // Replaces the file `name` by one holding `text` (0600), written aside and renamed over
    // it; false where it could not be done, the old file kept.
    bool replace(const std::string& name, std::string_view text) const;
    // Removes the file `name` (a link itself, never what it points to); why not, if so.
    std::optional<std::string> remove(const std::string& name) const;

private:
    PrivateFolder(std::intptr_t handle, std::filesystem::path where) : handle(handle), where(std::move(where)) {}

    // The folder's descriptor, or on Windows its handle, which keeps it from being renamed
    // or removed; -1 once moved from.
    std::intptr_t handle;
    std::filesystem::path where;
};
