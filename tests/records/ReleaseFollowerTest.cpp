// A station's follower against a real PostgreSQL server: each change of its line's
// release told once and in order, its copy kept, whatever the server does meanwhile.
#include "records/ReleaseCache.h"
#include "records/ReleaseFollower.h"
#include "runs/FlashImage.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/StallingProxy.h"
#include "tests/support/VariableSetTo.h"

#include <condition_variable>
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

// What a follower tells, in its order: the SHA-256 of each release it finds in force
// (NoRelease for none), and its warnings.
class Told {
public:
    ReleaseFollower::Changed changed()
    {
        return [this](std::optional<ReleasedImage> image) { add(told, image ? image->release.sha256 : NoRelease); };
    }
    ReleaseFollower::Warning warning()
    {
        return [this](const std::string& text) { add(warned, text); };
    }
    // Each waits until there are at least `count` (or Patience has passed) and returns all so far.
    Texts releases(std::size_t count) { return waitFor(told, count); }
    Texts warnings(std::size_t count) { return waitFor(warned, count); }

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
    Texts warned;
};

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
    std::unique_ptr<ReleaseFollower> follow(const std::optional<std::string>& known, const std::string& conninfo)
    {
        return std::make_unique<ReleaseFollower>(conninfo, Line, known, told.changed(), told.warning());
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
    static std::string copyKept()
    {
        const auto folder = releaseCacheFolder();
        if (const auto* problem = std::get_if<std::string>(&folder))
            return *problem;
        const auto copy = cachedRelease(std::get<std::filesystem::path>(folder), Line);
        if (const auto* problem = std::get_if<std::string>(&copy))
            return *problem;
        const auto& image = std::get<std::optional<ReleasedImage>>(copy);
        return image ? image->release.sha256 : NoRelease;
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
    ASSERT_EQ(told.releases(4), (Texts{first, second, first, NoRelease}));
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

TEST_F(ReleaseFollowerOnServer, WarnsOnceOfAnImageThatDoesNotMatchItsSha256AndChangesNothing)
{
    auto follower = follow(std::nullopt);

    release(Line, imageOf(1), sha256Hex(imageOf(2)));
    const Texts warnings = told.warnings(1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("does not match its SHA-256"), std::string::npos) << warnings[0];

    const std::string good = release(Line, imageOf(3));
    EXPECT_EQ(told.releases(1), Texts{good});
    EXPECT_EQ(copyKept(), good);
    EXPECT_EQ(told.warnings(1), warnings);
}

TEST_F(ReleaseFollowerOnServer, WarnsOnceWhileTheServerIsAwayAndOnceWhenBackThenTellsWhatChangedMeanwhile)
{
    const std::string first = release(Line, imageOf(1));
    auto follower = follow(std::nullopt);
    ASSERT_EQ(told.releases(1), Texts{first});

    cluster.stop();
    const Texts away = told.warnings(1);
    ASSERT_EQ(away.size(), 1u);
    EXPECT_TRUE(away[0].starts_with("the database cannot be reached (")) << away[0];
    EXPECT_TRUE(away[0].ends_with("): line 3 goes on with the release it has")) << away[0];

    cluster.start();
    const std::string second = release(Line, imageOf(2));
    EXPECT_EQ(told.releases(2), (Texts{first, second}));
    EXPECT_EQ(told.warnings(2), (Texts{away[0], "the database answers again: line 3 follows its releases"}));
    EXPECT_EQ(copyKept(), second);
}

TEST_F(ReleaseFollowerOnServer, StopsAtOnceWhileTheServerIsStopped)
{
    auto follower = follow(std::nullopt);
    cluster.stop();
    ASSERT_EQ(told.warnings(1).size(), 1u);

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
