// Which attached adapters a command line chooses, and what it says when it
// chooses none.
#include "flash/AdapterChoice.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Adapter lists written out by hand go through chooseAdapters() with the options of a command
// line, and the tests compare the listing indices chosen and the start of the problem text. The
// helpers below build one kind of option each, so that a row of the table reads as a command line.
// Two further tests pin the listing's layout and how a chosen adapter is to be opened. This
// station mixes accepted descriptions with one that is not, at index 2, and only index 0 has a
// port and a node.
const std::vector<Adapter> Station = {
    {0, "Zelkoran PortLink", "PL0001", "/dev/ttyUSB0", 0x124, Adapter::OpenedBy::Index},
    {1, "Zelkoran WireBridge", "WB0002", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
    {2, "Other Serial Cable", "OT0003", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
    {3, "Zelkoran PortLink", "PL0004", std::nullopt, std::nullopt, Adapter::OpenedBy::Index},
};

struct ChoiceCase {
    const char* given;
    std::vector<Adapter> attached;
    Options options;
    std::vector<int> chosen;   // listing indices
    // An empty text is the start of any text, so in a row that chooses adapters this proves
    // nothing; the test's last check is what requires an empty problem there.
    const char* problem = "";  // the start of what is said when nothing is chosen
};

Options device(int index)
{
    Options options;
    options.device = index;
    return options;
}

Options serials(std::vector<std::string> numbers)
{
    Options options;
    options.serials = std::move(numbers);
    return options;
}

Options all()
{
    Options options;
    options.all = true;
    return options;
}

// Starts from all(), so the patterns narrow the choice of every adapter and do not choose by
// themselves.
Options allOn(std::vector<std::string> patterns)
{
    Options options = all();
    options.ports.patterns = std::move(patterns);
    return options;
}

// Two stations' hubs on one computer, and an adapter whose port the driver does not list.
const std::vector<Adapter> TwoHubs = {
    {0, "Zelkoran PortLink", "PL0001", std::nullopt, 0x121, Adapter::OpenedBy::Port},
    {1, "Zelkoran PortLink", "PL0002", std::nullopt, 0x132, Adapter::OpenedBy::Port},
    {2, "Zelkoran WireBridge", "WB0003", std::nullopt, 0x123, Adapter::OpenedBy::Port},
    {3, "Zelkoran WireBridge", "WB0004", std::nullopt, std::nullopt, Adapter::OpenedBy::SerialNumber},
};

// Ports are packed in hex digits: 0x121 is 1-2.1, 0x123 is 1-2.3 and 0x132 is 1-3.2. So on TwoHubs
// "1-2.*" takes adapters 0 and 2, while adapter 3, with no port, matches no pattern. Serial
// numbers given as PL0004, WB0002 still come out as 1, 3, the order of the listing.
const ChoiceCase Cases[] = {
    {"no option takes adapter 0", Station, Options{}, {0}},
    {"an index takes that adapter whatever its description", Station, device(2), {2}},
    {"an index beyond the listing takes none", Station, device(4), {}, "no adapter at index 4\nattached:\n0  "},
    {"serial numbers take their adapters in listing order", Station, serials({"PL0004", "WB0002"}), {1, 3}},
    {"one unknown serial number among known ones takes none", Station, serials({"PL0001", "XX9999"}), {},
     "no adapter has the serial number XX9999\nattached:\n"},
    {"every adapter takes the two accepted descriptions only", Station, all(), {0, 1, 3}},
    {"every adapter with none of the accepted descriptions takes none",
     {{0, "Other Serial Cable", "OT0003", std::nullopt, std::nullopt, Adapter::OpenedBy::Index}}, all(), {},
     "no attached adapter is a Zelkoran PortLink or a Zelkoran WireBridge\nattached:\n0  Other Serial Cable"},
    {"every adapter on a hub's ports takes those only", TwoHubs, allOn({"1-2.*"}), {0, 2}},
    {"every adapter on several patterns takes each match", TwoHubs, allOn({"1-2.3", "1-3.*"}), {1, 2}},
    {"every adapter on ports nothing is on takes none", TwoHubs, allOn({"2-*"}), {},
     "no adapter is attached on the ports 2-*\nattached:\n0  "},
    {"every adapter on ports with a driver that lists none takes none",
     {{0, "Zelkoran PortLink", "PL0001", std::nullopt, std::nullopt, Adapter::OpenedBy::SerialNumber}}, allOn({"*"}), {},
     "no adapter is attached on the ports *\nthe driver library lists no USB ports, so no adapter matches a port "
     "pattern\nattached:\n0  "},
    {"nothing attached takes none", {}, Options{}, {}, "no adapter is attached\n"},
    {"nothing attached takes none of every adapter", {}, all(), {}, "no adapter is attached\n"},
};

class AdapterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AdapterChoice, TakesTheChosenAdaptersOrSaysWhatIsAttached)
{
    const ChoiceCase& row = GetParam();
    const Choice choice = chooseAdapters(row.attached, row.options);
    std::vector<int> chosen;
    for (const Adapter& adapter : choice.adapters)
        chosen.push_back(adapter.index);
    EXPECT_EQ(chosen, row.chosen);
    EXPECT_TRUE(choice.problem.starts_with(row.problem)) << choice.problem;
    // The two must differ: a choice with neither adapters nor a problem fails here, as does one
    // with both.
    EXPECT_NE(choice.problem.empty(), choice.adapters.empty()) << "a problem exactly when none is chosen";
}

INSTANTIATE_TEST_SUITE_P(Flash, AdapterChoice, ::testing::ValuesIn(Cases), RowName());

// Columns are as wide as their longest entry plus two spaces, so "Zelkoran WireBridge" sets the
// second. A port or node that is absent shows as "-", and 0x124 prints as 1-2.4.
TEST(AdapterListing, ShowsIndexDescriptionSerialPortAndNodeInColumns)
{
    EXPECT_EQ(listingText(Station),
              "0  Zelkoran PortLink    PL0001  1-2.4  /dev/ttyUSB0\n"
              "1  Zelkoran WireBridge  WB0002  -      -\n"
              "2  Other Serial Cable   OT0003  -      -\n"
              "3  Zelkoran PortLink    PL0004  -      -\n");
}

TEST(AdapterChoice, OpensAdaptersChosenBySerialNumberByIt)
{
    // The adapter itself is marked OpenedBy::Index, so the serial number in its target can only
    // come from the option; without the option the target stays an index.
    Options bySerial;
    bySerial.serials = {"WB0002"};
    const Choice chosen = chooseAdapters(Station, bySerial);
    ASSERT_EQ(chosen.adapters.size(), 1u);
    EXPECT_EQ(chosen.adapters[0].target().by, AdapterTarget::By::SerialNumber);
    EXPECT_EQ(chosen.adapters[0].target().serialNumber, "WB0002");
    EXPECT_EQ(chooseAdapters(Station, Options{}).adapters[0].target().by, AdapterTarget::By::Index);
}

}  // namespace
