// A station's follower against a real PostgreSQL server: each change of its line's
// release told once and in order, its copy kept, whatever the server does meanwhile.
#include "releases/ReleaseCache.h"
#include "releases/ReleaseFollower.h"
#include "runs/FlashImage.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/StallingProxy.h"
#include "tests/support/VariableSetTo.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <cstdint>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Long enough for a loaded machine; a test that passes never waits for it.
constexpr auto Patience = 15s;
// A follower that takes longer to be destroyed hangs on the server.
constexpr auto StopBound = 5s;

const std::string Line = "3";
const std::string OtherLine = "4";
// What the follower is said to have told for a line with no release in force.
const std::string NoRelease = "none";

std::vector<std::uint8_t> imageOf(int seed)
{
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(seed));
    return bytes;
}

// What a follower tells, in its order: for each change, the SHA-256 of the release new
// modules get (NoRelease for none), marked "copy " where the station's copy serves and
// followed by the tile's words where they are held; and its warnings.
class Told {
public:
    ReleaseFollower::Changed changed()
    {
        return [this](const ReleaseFollower::Now& now) {
            std::string text = now.release ? now.release->release.sha256 : NoRelease;
            if (now.standing.onCopySince)
                text = "copy " + text;
            if (now.standing.hold)
                text += ": " + now.standing.hold->tile;
            const std::lock_guard lock(mutex);
            notices.push_back(now.notice);  // first: one waiting for the change finds its notice
            told.push_back(text);
            more.notify_all();
        };
    }
    ReleaseFollower::Warning warning()
    {
        return [this](const std::string& text) { add(warned, text); };
    }
    // Each waits until there are at least `count` (or Patience has passed) and returns all so far.
    Texts releases(std::size_t count) { return waitFor(told, count); }
    Texts warnings(std::size_t count) { return waitFor(warned, count); }
    Texts noticesSoFar() { return waitFor(notices, 0); }
    // Waits until the last change told is `last`, and returns the changes without the holds
    // of a server stopping or starting up, which refuses connections while it answers (and
    // so without the same change told again after one).
    Texts settledOn(const std::string& last)
    {
        std::unique_lock lock(mutex);
        more.wait_for(lock, Patience, [&] { return !told.empty() && told.back() == last; });
        Texts settled;
        std::ranges::copy_if(told, std::back_inserter(settled), [](const std::string& text) {
            return !text.ends_with(": its release cannot be read");
        });
        settled.erase(std::unique(settled.begin(), settled.end()), settled.end());
        return settled;
    }

private:
    void add(Texts& to, const std::string& text)
    {
        const std::lock_guard lock(mutex);
        to.push_back(text);
        more.notify_all();
    }
    Texts waitFor(const Texts& list, std::size_t count)
    {
        std::unique_lock lock(mutex);
        more.wait_for(lock, Patience, [&] { return list.size() >= count; });
        return list;
    }

    std::mutex mutex;
    std::condition_variable more;
    Texts told;
    Texts notices;
    Texts warned;
};

const std::string NoReleaseHeld = NoRelease + ": line 3 has no release in force";
const std::string Unreadable = NoRelease + ": line 3: its release cannot be read";
const std::string Unreachable = NoRelease + ": line 3: the database cannot be reached";

class ReleaseFollowerOnServer : public ::testing::Test {
protected:
    ReleaseFollowerOnServer()
    {
        auto database = connected();
        if (const auto problem = initialiseTables(database))
            throw std::runtime_error(problem->text);
    }

    std::unique_ptr<ReleaseFollower> follow(const std::optional<std::string>& known)
    {
        return follow(known, cluster.conninfo());
    }
    std::unique_ptr<ReleaseFollower> follow(const std::optional<std::string>& known, const std::string& conninfo,
                                            std::chrono::seconds offlineFor = LineChoice::DefaultOfflineFor)
    {
        return std::make_unique<ReleaseFollower>(ReleaseFollower::Settings{conninfo, Line, offlineFor},
                                                 ReleaseFollower::Start{known, {known ? std::nullopt : std::optional(noReleaseHold(Line))}},
                                                 told.changed(), told.warning());
    }

    // Released as t728k-release does, claiming `sha256` (the image's own, unless given); returns it.
    std::string release(const std::string& line, const std::vector<std::uint8_t>& image,
                        const std::optional<std::string>& sha256 = std::nullopt)
    {
        auto database = connected();
        const ImageToRelease toRelease{"T728K_01.ccy", image, 1, sha256.value_or(sha256Hex(image))};
        const auto released = addRelease(database, line, toRelease, std::nullopt);
        if (const auto* problem = std::get_if<ReleaseProblem>(&released))
            throw std::runtime_error(problem->text);
        return toRelease.sha256;
    }
    void withdraw(const std::string& line, const std::string& sha256)
    {
        auto database = connected();
        const auto withdrawn = withdrawRelease(database, line, sha256, std::nullopt);
        if (const auto* problem = std::get_if<ReleaseProblem>(&withdrawn))
            throw std::runtime_error(problem->text);
    }
    // The SHA-256 of the station's copy of the line's release, or NoRelease.
    std::string copyKept() const
    {
        const auto copy = keptRelease(copyOwner(cluster.conninfo(), Line));
        if (const auto* problem = std::get_if<std::string>(&copy))
            return *problem;
        const auto& kept = std::get<std::optional<KeptRelease>>(copy);
        return kept ? kept->image.release.sha256 : NoRelease;
    }
    // The copy's entry says the database confirmed it at `confirmed`.
    void confirmCopyAt(WallClock::time_point confirmed) const
    {
        ASSERT_EQ(confirmLineRelease(copyOwner(cluster.conninfo(), Line), confirmed), std::nullopt);
    }
    // Whether destroying the follower returns in time; `whenLate` lets it end where not.
    static bool destroyedInTime(std::unique_ptr<ReleaseFollower>& follower, const std::function<void()>& whenLate = {})
    {
        auto destroying = std::async(std::launch::async, [&] { follower.reset(); });
        const bool inTime = destroying.wait_for(StopBound) == std::future_status::ready;
        if (!inTime && whenLate)
            whenLate();
        return inTime;
    }

    ScratchFolder state;
    // The copies kept are the test's own.
    VariableSetTo stateHome{"XDG_STATE_HOME", state.path().c_str()};
    PostgresCluster cluster;
    Told told;

    Database connected()
    {
        auto connecting = Database::connect(cluster.conninfo());
        if (const auto* problem = std::get_if<std::string>(&connecting))
            throw std::runtime_error(*problem);
        return std::move(std::get<Database>(connecting));
    }
};

TEST_F(ReleaseFollowerOnServer, ADatabaseListeningHearsWhatIsAnnouncedAndALostServer)
{
    auto listening = connected();
    const std::string quoted = "Station \"A\"";  // a name LISTEN takes only quoted
    ASSERT_EQ(listening.listen(ReleasesChannel), std::nullopt);
    ASSERT_EQ(listening.listen(quoted), std::nullopt);
    const auto quiet = listening.notifications(0ms);
    ASSERT_TRUE(std::holds_alternative<Texts>(quiet));
    EXPECT_EQ(std::get<Texts>(quiet), Texts{});

    release(OtherLine, imageOf(1));
    const auto released = listening.notifications(Patience);
    ASSERT_TRUE(std::holds_alternative<Texts>(released));
    EXPECT_EQ(std::get<Texts>(released), Texts{OtherLine});

    cluster.query("SELECT pg_notify('" + quoted + "', 'hello')");
    const auto greeted = listening.notifications(Patience);
    ASSERT_TRUE(std::holds_alternative<Texts>(greeted));
    EXPECT_EQ(std::get<Texts>(greeted), Texts{"hello"});

    // Told, not waited out as quiet.
    cluster.stop();
    EXPECT_TRUE(std::holds_alternative<std::string>(listening.notifications(Patience)));
}

TEST_F(ReleaseFollowerOnServer, TellsEachChangeOfItsLinesReleaseOnceAndKeepsItsCopy)
{
    auto follower = follow(std::nullopt);

    const std::string first = release(Line, imageOf(1));
    ASSERT_EQ(told.releases(1), Texts{first});
    EXPECT_EQ(copyKept(), first);

    const std::string second = release(Line, imageOf(2));
    ASSERT_EQ(told.releases(2), (Texts{first, second}));
    EXPECT_EQ(copyKept(), second);

    // Announced, but nothing changes for the line: neither is told.
    release(OtherLine, imageOf(3));
    release(Line, imageOf(2));
    withdraw(Line, second);
    ASSERT_EQ(told.releases(3), (Texts{first, second, first}));
    EXPECT_EQ(copyKept(), first);

    withdraw(Line, first);
    ASSERT_EQ(told.releases(4), (Texts{first, second, first, NoReleaseHeld}));
    EXPECT_EQ(copyKept(), NoRelease);
    EXPECT_EQ(told.warnings(0), Texts{});
}

TEST_F(ReleaseFollowerOnServer, StartsFromTheReleaseTheStationHas)
{
    const std::string first = release(Line, imageOf(1));
    const std::string second = release(Line, imageOf(2));
    auto follower = follow(second);

    withdraw(Line, second);
    EXPECT_EQ(told.releases(1), Texts{first});
    EXPECT_EQ(copyKept(), first);
}

TEST_F(ReleaseFollowerOnServer, HoldsOnAnImageThatDoesNotMatchItsSha256UntilAGoodReleaseComes)
{
    const std::string first = release(Line, imageOf(1));
    auto follower = follow(std::nullopt);
    ASSERT_EQ(told.releases(1), Texts{first});

    release(Line, imageOf(1), sha256Hex(imageOf(2)));
    ASSERT_EQ(told.releases(2), (Texts{first, Unreadable}));
    EXPECT_NE(told.noticesSoFar().back().find("does not match its SHA-256"), std::string::npos);
    EXPECT_EQ(copyKept(), first) << "kept for when the database cannot be reached";

    const std::string good = release(Line, imageOf(3));
    EXPECT_EQ(told.releases(3), (Texts{first, Unreadable, good}));
    EXPECT_EQ(copyKept(), good);
}

// A server that answers but does not give the line's release holds new modules: a
// withdrawal made meanwhile is never missed by flashing the copy.
TEST_F(ReleaseFollowerOnServer, HoldsWhileItsRoleMayNotReadTheReleasesAndFollowsAgainOnceItMay)
{
    cluster.query("CREATE ROLE station LOGIN PASSWORD 'station-secret'; GRANT SELECT ON releases TO station");
    const std::string station = cluster.conninfo() + " user=station password=station-secret";
    const std::string first = release(Line, imageOf(1));
    const std::string second = release(Line, imageOf(2));
    auto follower = follow(std::nullopt, station);
    ASSERT_EQ(told.releases(1), Texts{second});

    cluster.query("REVOKE SELECT ON releases FROM station");
    withdraw(Line, second);
    ASSERT_EQ(told.releases(2), (Texts{second, Unreadable}));
    const std::string notice = told.noticesSoFar().back();
    EXPECT_TRUE(notice.starts_with("line 3: the database answers but does not give its release (")) << notice;
    EXPECT_NE(notice.find("permission denied for table releases"), std::string::npos) << notice;

    cluster.query("GRANT SELECT ON releases TO station");
    EXPECT_EQ(told.releases(3), (Texts{second, Unreadable, first}));
}

TEST_F(ReleaseFollowerOnServer, HoldsOnAWrongPasswordRatherThanFlashingItsCopy)
{
    const std::string first = release(Line, imageOf(1));
    auto following = follow(std::nullopt);
    ASSERT_EQ(told.releases(1), Texts{first});
    following.reset();

    auto follower = follow(first, cluster.conninfo("wrong-password"));
    ASSERT_EQ(told.releases(2), (Texts{first, Unreadable}));
    EXPECT_NE(told.noticesSoFar().back().find("password authentication failed"), std::string::npos)
        << told.noticesSoFar().back();
}

TEST_F(ReleaseFollowerOnServer, FlashesItsCopyWhileTheServerIsAwayAndTellsWhatChangedMeanwhileOnceBack)
{
    const std::string first = release(Line, imageOf(1));
    auto follower = follow(std::nullopt);
    ASSERT_EQ(told.releases(1), Texts{first});

    cluster.stop();
    ASSERT_EQ(told.settledOn("copy " + first), (Texts{first, "copy " + first}));
    const std::string away = told.noticesSoFar().back();
    EXPECT_TRUE(away.starts_with("cannot reach the database (")) << away;
    EXPECT_NE(away.find("): line 3 goes on with its last known release, T728K_01.ccy "), std::string::npos) << away;

    cluster.start();
    ASSERT_EQ(told.settledOn(first), (Texts{first, "copy " + first, first}));
    // Back through a moment's hold of a server starting up, the release is told as new.
    const std::string back = told.noticesSoFar().back();
    EXPECT_TRUE(back.starts_with("the database answers again: line 3 follows its releases, since ") ||
                back.starts_with("line 3: now T728K_01.ccy "))
        << back;
    const std::string second = release(Line, imageOf(2));
    EXPECT_EQ(told.settledOn(second), (Texts{first, "copy " + first, first, second}));
    EXPECT_EQ(copyKept(), second);
    EXPECT_EQ(told.warnings(0), Texts{});
}

// The copy serves for --offline-for after the database last confirmed it, and never
// where its confirmation lies in the future (a clock set back).
TEST_F(ReleaseFollowerOnServer, HoldsOnceTheServerIsAwayWhereItsCopyIsTooOldOrFromTheFuture)
{
    struct Case {
        const char* given;
        std::chrono::seconds confirmedAgo;
        std::chrono::seconds offlineFor;
        const char* says;
    };
    const Case cases[] = {
        {"older than the limit", 13h, 12h, "longer ago than --offline-for 12h: it is not used"},
        {"confirmed in the future", -1h, 12h, "later than now (the clock was changed?): it is not used"},
        {"no copy used at all", 0s, 0s, "this station uses no copy of a release (--offline-for 0)"},
    };
    const std::string first = release(Line, imageOf(1));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.given);
        Told seen;
        auto follower = std::make_unique<ReleaseFollower>(
            ReleaseFollower::Settings{cluster.conninfo(), Line, row.offlineFor}, ReleaseFollower::Start{},
            seen.changed(), seen.warning());
        // Its first look keeps the copy; then the copy is made as old as the row says.
        ASSERT_EQ(seen.releases(1), Texts{first});
        confirmCopyAt(WallClock::now() - row.confirmedAgo);
        cluster.stop();
        EXPECT_EQ(seen.settledOn(Unreachable), (Texts{first, Unreachable}));
        const std::string notice = seen.noticesSoFar().back();
        EXPECT_NE(notice.find(row.says), std::string::npos) << notice;
        follower.reset();
        cluster.start();
    }
}

TEST_F(ReleaseFollowerOnServer, StopsAtOnceWhileTheServerIsStopped)
{
    auto follower = follow(std::nullopt);
    cluster.stop();
    ASSERT_EQ(told.settledOn(Unreachable), Texts{Unreachable});

    EXPECT_TRUE(destroyedInTime(follower));
}

TEST_F(ReleaseFollowerOnServer, StopsAtOnceWhileTheServerNeverAnswers)
{
    StallingProxy proxy(cluster.port());
    proxy.stall();
    // libpq takes the last of a keyword given twice: the proxy's port, and a wait past the bound.
    auto follower = follow(std::nullopt, cluster.conninfo() + " port=" + std::to_string(proxy.port()) +
                                             " connect_timeout=30");
    std::this_thread::sleep_for(200ms);  // its connection is on its way and stays unanswered

    // Late, the proxy lets the connection end, so that the test fails instead of hanging.
    EXPECT_TRUE(destroyedInTime(follower, [&] { proxy.resume(); }));
}

}  // namespace
