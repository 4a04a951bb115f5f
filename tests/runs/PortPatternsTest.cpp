// The ports a station owns: which port paths its patterns match, and which lists of
// patterns it refuses.
#include "link/Location.h"
#include "runs/PortPatterns.h"
#include "tests/support/RowName.h"
#include "tests/support/VariableSetTo.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// One pattern against one port path; `given` describes the row and is what a failing test prints.
struct MatchCase {
    const char* given;
    const char* pattern;
    const char* path;
    bool matches;
};

void PrintTo(const MatchCase& row, std::ostream* os) { *os << row.given; }

// The rows with stars in the middle need more than one attempt. For "1-*.4" against "1-2.3.4" the
// star first takes "2", but ".3" is not ".4", so it has to grow to "2.3". In "1-*.*4" against
// "1-2.3.14" the first star can stay at "2" while the second grows to "3.1". A negated set may
// begin with "!" or "^".
const MatchCase MatchCases[] = {
    {"a path matches itself", "1-2.4", "1-2.4", true},
    {"a path does not match its parent hub", "1-2", "1-2.4", false},
    {"a path does not match a longer number", "1-2.1", "1-2.10", false},
    {"a star matches every port of a hub", "1-2.*", "1-2.4", true},
    {"a star matches ports of hubs below", "1-2.*", "1-2.4.3", true},
    {"a star after the dot does not match the hub itself", "1-2.*", "1-2", false},
    {"a star does not match another hub's ports", "1-2.*", "1-3.4", false},
    {"a star does not match a hub whose number starts alike", "1-2.*", "1-20.4", false},
    {"a star alone matches every port", "*", "3-1.2.7", true},
    {"a star in the middle matches across levels", "1-*.4", "1-2.3.4", true},
    {"two stars go back to the last one", "1-*.*4", "1-2.3.14", true},
    {"a question mark matches one character", "1-2.?", "1-2.7", true},
    {"a question mark does not match two", "1-2.?", "1-2.12", false},
    {"a set matches one of its characters", "1-2.[13]", "1-2.3", true},
    {"a set does not match others", "1-2.[13]", "1-2.2", false},
    {"a range in a set matches within it", "1-2.[4-6]", "1-2.5", true},
    {"a range in a set does not match beyond it", "1-2.[4-6]", "1-2.7", false},
    {"a negated set matches outside it", "1-2.[!4-6]", "1-2.3", true},
    {"a negated set does not match inside it", "1-2.[^4-6]", "1-2.4", false},
    {"an unclosed bracket is itself", "1-[2", "1-[2", true},
    {"a star matches an empty path", "*", "", true},
    {"a serial number is no port path", "PL*", "1-2", false},
};

class PortPattern : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PortPattern, MatchesThePortPathAsAShellDoes)
{
    const MatchCase& row = GetParam();
    EXPECT_EQ(portPatternMatches(row.pattern, row.path), row.matches) << row.pattern << " against " << row.path;
}

INSTANTIATE_TEST_SUITE_P(Runs, PortPattern, ::testing::ValuesIn(MatchCases), RowName());

// Without a port the location stays unset, which is how an adapter of unknown port looks. The
// serial number is set in both cases, so that a pattern has something else it might wrongly be
// held against.
Adapter adapterOn(std::optional<std::string> port)
{
    Adapter adapter;
    adapter.serial = "PL0001";
    // The path is stored as a location id, so `owns` has to turn it back into a path before it can
    // match.
    if (port)
        adapter.location = locationId(*port);
    return adapter;
}

// For lists that are expected to parse. ADD_FAILURE does not leave the function, so after a
// refusal std::get throws and ends the test, with the problem already reported.
PortPatterns patternsOf(std::string_view list)
{
    auto parsed = portPatternsFrom(list);
    if (const auto* problem = std::get_if<std::string>(&parsed))
        ADD_FAILURE() << *problem;
    return std::get<PortPatterns>(parsed);
}

// An empty set of patterns means no restriction, even for an adapter whose port is unknown. This
// differs from the pattern "*", which needs a port to match.
TEST(PortPatterns, OwnEveryPortWhenThereAreNone)
{
    EXPECT_TRUE(PortPatterns{}.owns(adapterOn("1-2.4")));
    EXPECT_TRUE(PortPatterns{}.owns(adapterOn(std::nullopt)));
}

TEST(PortPatterns, OwnAPortAnyOfThemMatches)
{
    // Blanks around a pattern are dropped, and `text` joins the patterns again with bare commas.
    const PortPatterns ports = patternsOf(" 1-2.* , 3-1");
    EXPECT_EQ(ports.patterns, (std::vector<std::string>{"1-2.*", "3-1"}));
    EXPECT_EQ(ports.text(), "1-2.*,3-1");
    EXPECT_TRUE(ports.owns(adapterOn("1-2.4")));
    EXPECT_TRUE(ports.owns(adapterOn("3-1")));
    // A pattern without a star owns that one port, not the ports of a hub plugged in there.
    EXPECT_FALSE(ports.owns(adapterOn("3-1.1")));
}

TEST(PortPatterns, NeverOwnAnAdapterWhosePortIsUnknown)
{
    // "*" matches even an empty path, as a row above shows, so the refusal has to come from `owns`
    // and not from the matching.
    EXPECT_FALSE(patternsOf("*").owns(adapterOn(std::nullopt)));
}

// The vendor's driver on Windows lists location ids that follow no USB path.
TEST(PortPatterns, MatchALocationIdWithNoPathAsItIsShown)
{
    Adapter adapter;
    adapter.location = 0x2013;
    // The id is shown in hexadecimal after "loc ", and patterns are held against that text. So
    // "loc 0x20*" matches, while "2-*" does not, although the id's first digit is 2.
    EXPECT_EQ(adapter.port(), "loc 0x2013");
    EXPECT_TRUE(patternsOf("loc 0x20*").owns(adapter));
    EXPECT_FALSE(patternsOf("2-*").owns(adapter));
    EXPECT_EQ(adapterOn("1-2.4").port(), "1-2.4");
    EXPECT_EQ(adapterOn(std::nullopt).port(), std::nullopt);
}

// A list that is refused, and the whole text of the problem expected.
struct RefusedCase {
    const char* given;
    const char* list;
    const char* problem;
};

void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.given; }

// Blanks are dropped before a pattern is found empty, yet the message quotes the list as it was
// given, blanks included. An unclosed set is refused here even though the matching itself would
// take the bracket literally.
const RefusedCase RefusedCases[] = {
    {"nothing", "", "an empty port pattern in \"\""},
    {"blanks only", "  ", "an empty port pattern in \"  \""},
    {"an empty pattern between two", "1-2.*,,3-1", "an empty port pattern in \"1-2.*,,3-1\""},
    {"a comma at the end", "1-2.*,", "an empty port pattern in \"1-2.*,\""},
    {"an unclosed set", "1-2.[13", "an unclosed [ in the port pattern \"1-2.[13\""},
};

class RefusedPortPatterns : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPortPatterns, SayWhatIsWrong)
{
    const RefusedCase& row = GetParam();
    const auto parsed = portPatternsFrom(row.list);
    // Stops here if the list was accepted, as std::get on the next line would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << row.list;
    EXPECT_EQ(std::get<std::string>(parsed), row.problem);
}

INSTANTIATE_TEST_SUITE_P(Runs, RefusedPortPatterns, ::testing::ValuesIn(RefusedCases), RowName());

TEST(ChosenPortPatterns, AreTheCommandLinesOverTheVariable)
{
    // The variable stays set through both checks, so the first shows that the command line wins
    // and the second that the variable counts once the command line gives nothing.
    const VariableSetTo variable(PortsVariable, "3-*");
    EXPECT_EQ(std::get<PortPatterns>(chosenPortPatterns("1-2.*")).patterns, std::vector<std::string>{"1-2.*"});
    EXPECT_EQ(std::get<PortPatterns>(chosenPortPatterns(std::nullopt)).patterns, std::vector<std::string>{"3-*"});
}

TEST(ChosenPortPatterns, AreNoneWithoutEitherOrWithAnEmptyVariable)
{
    // Holds only if the variable is not set in the environment the tests run in, nor left over
    // from an earlier test.
    EXPECT_TRUE(std::get<PortPatterns>(chosenPortPatterns(std::nullopt)).patterns.empty());
    // An empty variable counts as no list at all, whereas the same empty text given to
    // `portPatternsFrom` is refused.
    const VariableSetTo variable(PortsVariable, "");
    EXPECT_TRUE(std::get<PortPatterns>(chosenPortPatterns(std::nullopt)).patterns.empty());
}

TEST(ChosenPortPatterns, NameWhereABadListCameFrom)
{
    // The problem is the parser's own text, headed by the option or the variable that the list
    // came from.
    EXPECT_EQ(std::get<std::string>(chosenPortPatterns("1-2,")), "--ports: an empty port pattern in \"1-2,\"");
    const VariableSetTo variable(PortsVariable, "1-[2");
    EXPECT_EQ(std::get<std::string>(chosenPortPatterns(std::nullopt)),
              "T728K_STATION_PORTS: an unclosed [ in the port pattern \"1-[2\"");
}

}  // namespace
