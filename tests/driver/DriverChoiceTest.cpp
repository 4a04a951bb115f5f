// The driver library t728k-flash runs on: chosen by name or path with --driver or
// T728K_DRIVER (the option first), or the preloaded one by default; a library it
// cannot use is refused in one line, with exit status 2, before any driver call.
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace {

using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;

const Image OnePage = patternImage(256);
const std::string SimulatorLine = "driver: sim (" + std::filesystem::canonical(SIM_LIBRARY).string() + ")";

// One adapter with a working boot loader, an image for it, and the environment given.
class OneSimulatedAdapter {
public:
    OneSimulatedAdapter(bool preloaded, std::optional<std::string> variable)
    {
        command.preloadSimulator = preloaded;
        command.writeFile("T728K_01.ccy", OnePage);
        command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";
        if (variable)
            command.environment["T728K_DRIVER"] = *variable;
    }

    FlashCommand command;
};

// ---- The library chosen is the one flashed through -------------------------------

struct ChosenCase {
    const char* given;
    bool preloaded;                      // the simulated library preloaded as well
    std::optional<const char*> option;   // --driver
    std::optional<const char*> variable; // T728K_DRIVER
};

const ChosenCase ChosenCases[] = {
    {"the simulator by name", false, "sim", std::nullopt},
    {"the simulator by name in capitals", false, "Sim", std::nullopt},
    {"the simulator by path", false, SIM_LIBRARY, std::nullopt},
    {"the simulator by the variable", false, std::nullopt, "sim"},
    {"the option over a variable naming no driver library", false, "sim", NINE_FUNCTIONS_LIBRARY},
    {"the preloaded simulator by default", true, std::nullopt, std::nullopt},
};

class Chosen : public ::testing::TestWithParam<ChosenCase> {
protected:
    std::vector<std::string> withChoice(std::vector<std::string> arguments) const
    {
        if (GetParam().option)
            arguments.insert(arguments.end(), {"--driver", *GetParam().option});
        return arguments;
    }
};

TEST_P(Chosen, FlashesThroughIt)
{
    OneSimulatedAdapter bench(GetParam().preloaded, GetParam().variable);

    const Finished run = bench.command.run(withChoice({"--quiet"}));

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(bench.command.driverLog().opened, std::vector<std::string>{"h1"});
    EXPECT_NE(run.out.find("Memory Flashed"), std::string::npos) << run.out;
    const std::vector<std::string>& calls = bench.command.driverLog().lines;
    EXPECT_NE(std::ranges::find(calls, "FT_SetLatencyTimer(h1, 2) = 0"), calls.end()) << "the library's own was not taken";
}

TEST_P(Chosen, IsNamedOnStandardErrorByTheListing)
{
    OneSimulatedAdapter bench(GetParam().preloaded, GetParam().variable);

    const Finished run = bench.command.run(withChoice({"--list", "--json"}));

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, SimulatorLine + "\n");
    EXPECT_EQ(run.out, R"({"index":0,"serial":"PL0001","description":"Zelkoran PortLink","port":"1-1","node":null})"
                       "\n");
}

INSTANTIATE_TEST_SUITE_P(Driver, Chosen, ::testing::ValuesIn(ChosenCases), RowName());

// ---- A library that cannot be used is refused before any driver call ------------

// A copy of the simulated library marked as built for 32-bit processes.
std::string thirtyTwoBitCopy(const FlashCommand& command)
{
    const std::filesystem::path copy = command.file("libusbdriver_sim32.so");
    std::filesystem::copy_file(SIM_LIBRARY, copy);
    constexpr std::streamoff ElfClassOffset = 4;
    constexpr char ElfClass32 = 1;
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(ElfClassOffset);
    file.put(ElfClass32);
    return copy.string();
}

struct RefusedCase {
    const char* given;
    bool byVariable;  // T728K_DRIVER instead of --driver
    std::function<std::string(const FlashCommand&)> library;
    std::function<std::string(const std::string& library)> says;
};

const RefusedCase RefusedCases[] = {
    {"a library lacking a function", false, [](const FlashCommand&) { return std::string(NINE_FUNCTIONS_LIBRARY); },
     [](const std::string& library) { return library + ": not a driver library: it lacks FT_Read"; }},
    {"a library lacking a function by the variable", true,
     [](const FlashCommand&) { return std::string(NINE_FUNCTIONS_LIBRARY); },
     [](const std::string& library) { return library + ": not a driver library: it lacks FT_Read"; }},
    {"a missing file", false, [](const FlashCommand& command) { return command.file("libnone.so").string(); },
     [](const std::string& library) {
         return "no driver \"" + library + "\": the drivers are serial, sim, d2xx, or a library's path";
     }},
    {"a misspelt name", true, [](const FlashCommand&) { return std::string("simm"); },
     [](const std::string&) { return std::string("no driver \"simm\": the drivers are serial, sim, d2xx, or a library's path"); }},
    {"a 32-bit library", false, thirtyTwoBitCopy,
     [](const std::string& library) { return library + ": not a 64-bit library"; }},
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, InOneLineWithExitTwoBeforeAnyDriverCall)
{
    const RefusedCase& row = GetParam();
    // The simulator preloaded: any listing or flashing would show in its log.
    OneSimulatedAdapter bench(true, std::nullopt);
    const std::string library = row.library(bench.command);
    if (row.byVariable)
        bench.command.environment["T728K_DRIVER"] = library;
    const std::vector<std::string> choice =
        row.byVariable ? std::vector<std::string>{} : std::vector<std::string>{"--driver", library};

    for (std::vector<std::string> arguments : {std::vector<std::string>{"--list"}, std::vector<std::string>{}}) {
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        const Finished run = bench.command.run(arguments);

        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(run.err, "t728k-flash: " + row.says(library) + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(bench.command.driverLog().anyCall()) << bench.command.driverLog().lines.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Driver, Refused, ::testing::ValuesIn(RefusedCases), RowName());

}  // namespace
