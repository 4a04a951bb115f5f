// A folder of its own for a test's files, removed with everything in it.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

class ScratchFolder {
public:
    // A random name, taken only if nobody has it: create_directory says whether it made the folder.
    ScratchFolder()
    {
        constexpr int Attempts = 100;
        std::random_device random;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() / ("t728k-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                folder = candidate;
                return;
            }
        }
        throw std::runtime_error("cannot create a scratch folder");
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
