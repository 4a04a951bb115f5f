// A filesystem of a few KiB of its own (a tmpfs mounted on a folder made for it), to
// fill up as a line PC's disk fills. Mounting needs root, as the tests have here and in
// CI; without it the test fails saying so rather than passing unchecked.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class SmallFilesystem {
public:
    // Room for this many bytes of file data: whole pages, so the last line of a file
    // crosses into a page the disk no longer has.
    static constexpr std::size_t Size = std::size_t{16} * 1024;

    explicit SmallFilesystem(std::filesystem::path folder) : folder(std::move(folder))
    {
        std::filesystem::create_directories(this->folder);
        const std::string options = "size=" + std::to_string(Size);
        if (::mount("tmpfs", this->folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ADD_FAILURE() << "cannot mount a tmpfs on " << this->folder << " (root is needed): " << std::strerror(errno);
        else
            mounted = true;
    }
    ~SmallFilesystem()
    {
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool ready() const { return mounted; }
    std::filesystem::path file(const std::string& name) const { return folder / name; }

    // Takes every byte left with a file of its own.
    void fill() const
    {
        const std::string block(1024, 'x');
        std::ofstream filler(file(FillerName), std::ios::binary);
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    // Gives the room back.
    void free() const { std::filesystem::remove(file(FillerName)); }

private:
    static constexpr const char* FillerName = "filler";

    std::filesystem::path folder;
    bool mounted = false;
};
