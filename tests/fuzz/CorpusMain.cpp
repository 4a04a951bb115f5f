// Runs a fuzz target over corpus files and folders, for the builds without
// libFuzzer: the committed corpus then runs as an ordinary test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Passes each file named on the command line, and each entry of a named folder, once to the linked
// fuzz target, after the target's own initialisation. Nothing here judges a result: a target
// reports a failure by ending the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {
void runInput(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(data.data(), data.size());
}
}  // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(given))
            for (const auto& entry : std::filesystem::directory_iterator(given))
                paths.push_back(entry.path());
        else
            paths.push_back(given);
        // A folder is listed in no fixed order, so sorting makes every run replay its inputs in
        // the same one.
        std::ranges::sort(paths);
        for (const auto& path : paths) {
            std::printf("%s\n", path.c_str());
            runInput(path);
            ++inputs;
        }
    }
    std::printf("%d inputs passed\n", inputs);
    // No input at all counts as a failure, so an empty folder cannot pass as a test.
    return inputs > 0 ? 0 : 1;
}
