// A folder of its own for a test's files, for the user alone, removed with everything in it.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

class ScratchFolder {
public:
    ScratchFolder()
    {
        // A name no other test takes: create_directory makes a new folder or none.
        constexpr int Tries = 16;
        std::random_device random;
        for (int tried = 0; tried < Tries && folder.empty(); ++tried) {
            const auto candidate = std::filesystem::temp_directory_path() / ("t728k-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                folder = candidate;
        }
        if (folder.empty())
            throw std::runtime_error("cannot create a scratch folder");
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};
