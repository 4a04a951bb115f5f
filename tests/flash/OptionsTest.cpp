// The command line: what each form asks for, and every usage error named with its
// bad value and exit status 2.
#include "flash/ExitStatus.h"
#include "flash/Options.h"
#include "tests/support/RowName.h"
#include "tests/support/VariableSetTo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks parseCommandLine with two tables of command lines and a few single tests. The tests call
// it through parse(), which puts a program name in front of the arguments and returns either the
// Options asked for or an EarlyExit with its text, status and output stream. An accepted row is
// compared field by field with Options built by with(), and a refused row is checked for its
// status, its stream and its one line of text. The remaining tests set the environment variable
// for ports around the call, or ask for help and the version.
std::variant<Options, EarlyExit> parse(std::initializer_list<const char*> arguments)
{
    // Element 0 is the program's name, so the row's arguments start at index 1, as they do in
    // main. No null pointer closes this array, so argc alone marks its end.
    std::vector<const char*> argv{"t728k-flash"};
    argv.insert(argv.end(), arguments);
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The argument list is only a view of an array. Copies of a row still point at the array made for
// AcceptedLines, so rows have to come from a table that lives as long as the tests do.
struct Accepted {
    const char* given;
    std::initializer_list<const char*> arguments;
    Options expected;
};

// Starts from default Options with the default image's name written out, so a row states just the
// fields its arguments change. For "-d 2 fw.ccy" these are device and image, and every other field
// has to keep its default.
Options with(auto change)
{
    Options options;
    options.image = "T728K_01.ccy";
    change(options);
    return options;
}

// Between them the rows use short and long names, and values given as the next argument or after
// an equals sign. A repeated -s adds to the list in the order given, and "1-2.*,3-1" is split at
// its comma into two patterns.
const Accepted AcceptedLines[] = {
    {"nothing: adapter 0 by default, the default image", {}, with([](Options&) {})},
    {"an index and an image", {"-d", "2", "fw.ccy"}, with([](Options& o) { o.device = 2; o.image = "fw.ccy"; })},
    {"the long index form with an equals sign", {"--device=7"}, with([](Options& o) { o.device = 7; })},
    {"two serial numbers", {"-s", "PL0001", "--serial", "WB0002"},
     with([](Options& o) { o.serials = {"PL0001", "WB0002"}; })},
    {"a serial number followed by the image", {"-s", "PL0001", "fw.ccy"},
     with([](Options& o) { o.serials = {"PL0001"}; o.image = "fw.ccy"; })},
    {"every adapter with log, json and quiet", {"-a", "--log", "runs.log", "--json", "-q"},
     with([](Options& o) { o.all = true; o.log = "runs.log"; o.json = true; o.quiet = true; })},
    {"a listing as JSON", {"--list", "--json"}, with([](Options& o) { o.list = true; o.json = true; })},
    {"a station with an image, a log and JSON", {"--watch", "fw.ccy", "--log", "runs.log", "--json"},
     with([](Options& o) { o.watch = true; o.image = "fw.ccy"; o.log = "runs.log"; o.json = true; })},
    {"a station with a database", {"--watch", "--db", "dbname=factory"},
     with([](Options& o) { o.watch = true; o.db = "dbname=factory"; })},
    {"a station on the ports of a hub and one more", {"--watch", "--ports", "1-2.*,3-1"},
     with([](Options& o) { o.watch = true; o.ports.patterns = {"1-2.*", "3-1"}; })},
    {"every adapter on some ports", {"-a", "--ports=1-[12]"},
     with([](Options& o) { o.all = true; o.ports.patterns = {"1-[12]"}; })},
    {"a listing through a driver library chosen by name", {"--list", "--driver", "sim"},
     with([](Options& o) { o.list = true; o.driver = "sim"; })},
    {"an adapter through a driver library chosen by path", {"-d", "1", "--driver=/opt/lib/libftd2xx.so"},
     with([](Options& o) { o.device = 1; o.driver = "/opt/lib/libftd2xx.so"; })},
};

class AcceptedCommandLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommandLine, AsksForWhatItSays)
{
    const Accepted& row = GetParam();
    const auto parsed = parse(row.arguments);
    // The text after << is evaluated only on failure, so the EarlyExit is read only when there is
    // one. The assertion also has to stop the test here, because std::get<Options> below would
    // throw.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<EarlyExit>(parsed).text;
    const Options& options = std::get<Options>(parsed);
    // One comparison for each field lets a failure show which one is wrong. A field added to
    // Options goes unchecked until it gets a line here.
    EXPECT_EQ(options.list, row.expected.list);
    EXPECT_EQ(options.device, row.expected.device);
    EXPECT_EQ(options.serials, row.expected.serials);
    EXPECT_EQ(options.all, row.expected.all);
    EXPECT_EQ(options.watch, row.expected.watch);
    EXPECT_EQ(options.image, row.expected.image);
    EXPECT_EQ(options.log, row.expected.log);
    EXPECT_EQ(options.db, row.expected.db);
    EXPECT_EQ(options.json, row.expected.json);
    EXPECT_EQ(options.quiet, row.expected.quiet);
    EXPECT_EQ(options.ports.patterns, row.expected.ports.patterns);
    EXPECT_EQ(options.driver, row.expected.driver);
}

INSTANTIATE_TEST_SUITE_P(Flash, AcceptedCommandLine, ::testing::ValuesIn(AcceptedLines), RowName());

// The text in named is looked for anywhere in the message, so a row fixes the bad value and leaves
// the wording free. Where named has quotes of its own, as in "\"two\"", the message has to quote
// the value too.
struct Refused {
    const char* given;
    std::initializer_list<const char*> arguments;
    const char* named;  // what the one line must name
};

// "-d -1" has to be refused as a bad device value, not as an unknown option, and 99999999999 is
// too large for 32 bits. An option given in its short form is named by its long one: a bare "-s"
// is reported as --serial. The repeated serial number has another between its two uses, so
// comparing neighbours would not find it.
const Refused RefusedLines[] = {
    {"an unknown option", {"--fast"}, "--fast"},
    {"a device without its value", {"--device"}, "--device"},
    {"a device that is not a number", {"-d", "two"}, "\"two\""},
    {"a negative device", {"-d", "-1"}, "\"-1\""},
    {"a device beyond any index", {"-d", "99999999999"}, "99999999999"},
    {"a serial number without its value", {"-s"}, "--serial"},
    {"a serial number given twice", {"-s", "PL0001", "-s", "WB0002", "-s", "PL0001"}, "serial number PL0001 given twice"},
    {"a device with every adapter", {"-d", "1", "--all"}, "--all"},
    {"a device with a serial number", {"-d", "1", "-s", "PL0001"}, "--serial"},
    {"a serial number with every adapter", {"-s", "PL0001", "-a"}, "--all"},
    {"the device given twice", {"-d", "1", "-d", "2"}, "--device"},
    {"two images", {"a.ccy", "b.ccy"}, "b.ccy"},
    {"a listing with a log", {"--list", "--log", "runs.log"}, "--log"},
    {"a listing with an image", {"--list", "fw.ccy"}, "--list takes no image"},
    {"a log without its file", {"--log"}, "--log"},
    {"a station with every adapter", {"--watch", "--all"}, "--all"},
    {"a station with a serial number", {"-w", "-s", "PL0001"}, "--serial"},
    {"a station with a device", {"--watch", "-d", "0"}, "--device"},
    {"a station with a listing", {"--list", "--watch"}, "--watch"},
    {"ports for one adapter", {"-d", "0", "--ports", "1-2.*"}, "--ports takes --all or --watch"},
    {"ports for a listing", {"--list", "--ports", "1-2.*"}, "--ports takes --all or --watch"},
    {"ports without their patterns", {"--watch", "--ports"}, "--ports"},
    {"an empty port pattern", {"--watch", "--ports", "1-2.*,"}, "--ports: an empty port pattern in \"1-2.*,\""},
    {"an unclosed set in a port pattern", {"--all", "--ports", "1-[2"}, "\"1-[2\""},
};

class RefusedCommandLine : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCommandLine, ExitsTwoWithOneLineNamingTheBadValue)
{
    const Refused& row = GetParam();
    const auto parsed = parse(row.arguments);
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    const EarlyExit& exit = std::get<EarlyExit>(parsed);
    EXPECT_EQ(exit.status, ExitUsage);
    EXPECT_TRUE(exit.toStandardError);
    EXPECT_TRUE(exit.text.starts_with("t728k-flash: ")) << exit.text;
    EXPECT_NE(exit.text.find(row.named), std::string::npos) << exit.text;
    // The first newline has to be the last character, which rules out both a second line and a
    // missing line end. For an empty text both sides would wrap to the same value, and it is the
    // prefix check above that fails.
    EXPECT_EQ(exit.text.find('\n'), exit.text.size() - 1) << "not one line: " << exit.text;
}

INSTANTIATE_TEST_SUITE_P(Flash, RefusedCommandLine, ::testing::ValuesIn(RefusedLines), RowName());

// A station's environment names its ports for --all and --watch only.
TEST(PortsVariable, GivesTheStationsAndEveryAdaptersPortsUnlessTheCommandLineDoes)
{
    // A named object, so it lives until the end of the test and covers every parse below.
    const VariableSetTo variable(PortsVariable, "1-2.*");
    EXPECT_EQ(std::get<Options>(parse({"--watch"})).ports.patterns, std::vector<std::string>{"1-2.*"});
    EXPECT_EQ(std::get<Options>(parse({"--all"})).ports.patterns, std::vector<std::string>{"1-2.*"});
    // Patterns on the command line replace those of the variable; they are not added to them.
    EXPECT_EQ(std::get<Options>(parse({"--all", "--ports", "3-1"})).ports.patterns, std::vector<std::string>{"3-1"});
    EXPECT_TRUE(std::get<Options>(parse({"-d", "1"})).ports.patterns.empty()) << "a chosen adapter is taken wherever it is";
    // An explicit --ports with --list is a usage error in the table above. The variable must not
    // cause the same refusal, or a listing would fail on every station that has it set.
    EXPECT_TRUE(std::holds_alternative<Options>(parse({"--list"})));
}

TEST(PortsVariable, WithABadPatternIsAUsageErrorNamingIt)
{
    // The two commas in a row leave an empty pattern between two good ones.
    const VariableSetTo variable(PortsVariable, "1-2.*,,3-1");
    const auto parsed = parse({"--watch"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    // The whole text is compared because it has to name the variable as the source of the bad
    // pattern, where the same mistake on the command line is reported under --ports.
    EXPECT_EQ(std::get<EarlyExit>(parsed).status, ExitUsage);
    EXPECT_EQ(std::get<EarlyExit>(parsed).text,
              "t728k-flash: T728K_STATION_PORTS: an empty port pattern in \"1-2.*,,3-1\" (see t728k-flash --help)\n");
}

TEST(HelpAndVersion, GoToStandardOutputWithStatusZero)
{
    for (const char* flag : {"-h", "--help", "-V", "--version"}) {
        const auto parsed = parse({flag});
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << flag;
        EXPECT_EQ(std::get<EarlyExit>(parsed).status, ExitFlashed) << flag;
        EXPECT_FALSE(std::get<EarlyExit>(parsed).toStandardError) << flag;
    }
}

TEST(HelpAndVersion, HelpListsEveryExitStatus)
{
    const std::string help = std::get<EarlyExit>(parse({"--help"})).text;
    // The newline, the indent and the space after the number tie each match to the start of a line
    // in the list. "\n  1 " therefore does not match the line for 130, nor a digit in running
    // text.
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130 "})
        EXPECT_NE(help.find(status), std::string::npos) << "no exit status" << status << "in\n" << help;
}

}  // namespace
