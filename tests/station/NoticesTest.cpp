// The station's notices kept short over a shift: what the window shows under its
// tiles and what t728k-flash --watch prints.
#include "station/Notices.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// This text matches the wording the station gives when its database goes away; the tests compare
// whole strings, so only equality between repeats matters here.
const std::string Away = "the database does not take the runs (server closed the connection); they wait in runs.jsonl";
const std::string Back = "the database takes the runs again; sending those waiting in runs.jsonl";

// Both ends are included, so numbered(6, 8) gives three texts, and a `from` above `to` gives none.
std::vector<std::string> numbered(int from, int to)
{
    std::vector<std::string> texts;
    for (int number = from; number <= to; ++number)
        texts.push_back("notice " + std::to_string(number));
    return texts;
}

struct NoticeRow {
    const char* given;
    std::vector<std::string> said;
    std::vector<std::string> shown;
};

// A repeated notice keeps the place of its first saying and gains a count, so Away, other, Away
// shows Away first. The last row says NoticeLimit + 5 different texts: 1 to 5 drop out, 6 onwards
// stay.
const NoticeRow NoticeRows[] = {
    {"a notice said once", {Away}, {Away}},
    {"a database going away and coming back three times", {Away, Back, Away, Back, Away, Back},
     {Away + " (3 times)", Back + " (3 times)"}},
    {"a notice said again after others", {Away, "1-2: held by minicom", Away}, {Away + " (2 times)", "1-2: held by minicom"}},
    {"more notices than are kept", numbered(1, static_cast<int>(NoticeLimit) + 5),
     numbered(6, static_cast<int>(NoticeLimit) + 5)},
};

class NoticesSaid : public ::testing::TestWithParam<NoticeRow> {};

TEST_P(NoticesSaid, ShowEachNoticeOnceWithItsCountAndOnlyTheNewest)
{
    const NoticeRow& row = GetParam();
    Notices notices;
    for (const std::string& text : row.said)
        notices.add(text);

    EXPECT_EQ(notices.lines(), row.shown);
    EXPECT_EQ(notices.take(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(Notices, NoticesSaid, ::testing::ValuesIn(NoticeRows), RowName());

TEST(Notices, TakesOnlyTheLinesSaidSinceTheLastTakeEachWithItsCount)
{
    Notices notices;
    notices.add(Away);
    notices.add(Back);
    // Taking empties what waits to be printed but keeps the shown lines and their counts. The Away
    // added next is therefore given as "(2 times)", although its first saying was already taken.
    notices.take();
    EXPECT_TRUE(notices.take().empty());

    notices.add(Away);

    EXPECT_EQ(notices.take(), std::vector<std::string>{Away + " (2 times)"});
    EXPECT_EQ(notices.lines(), (std::vector<std::string>{Away + " (2 times)", Back}));
}

}  // namespace
