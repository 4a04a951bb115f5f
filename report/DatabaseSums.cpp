#include "report/DatabaseSums.h"

#include "runs/RunResult.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

namespace {

// A report's queries read many rows and return few. Estimating far more groups than
// the runs make (it cannot know how often the flashed runs' times repeat), the planner
// would sort every row on disk, in one process; with these it counts them in memory
// (a hash table of the groups, within 256 MB a server process) and in parallel.
constexpr const char* CountingSettings =
    "SELECT set_config('work_mem', '128MB', false), set_config('parallel_tuple_cost', '0', false)";

// The runs of the range; the index on time serves it.
constexpr const char* InRange = "time >= coalesce($1::timestamptz, '-infinity') AND time < coalesce($2::timestamptz, 'infinity')";

struct GroupingQuery {
    const char* key;    // what the runs are grouped by, as "grp"
    const char* shown;  // what of "grp" is shown: the group's name, but a time bin's index (timeBinOf)
};

// A run's release on its line, as releaseKey() names it.
#define RELEASE_KEY "coalesce(line, '-') || chr(31) || release"

const std::map<Grouping, GroupingQuery> GroupingQueries{
    {Grouping::Station, {"station", "grp"}},
    {Grouping::Port, {"station || ' ' || coalesce(port, '-')", "grp"}},
    {Grouping::Image, {"image_sha256", "grp"}},
    {Grouping::Hour, {"date_trunc('hour', time, 'UTC')", "(extract(epoch FROM grp) / 3600)::bigint"}},
    {Grouping::Day, {"date_trunc('day', time, 'UTC')", "(extract(epoch FROM grp) / 86400)::bigint"}},
    // ISO weeks, from Monday; the one of index 0 began three days before 1970-01-01.
    {Grouping::Week, {"date_trunc('week', time, 'UTC')", "((extract(epoch FROM grp) / 86400 + 3) / 7)::bigint"}},
    {Grouping::Status, {"cause", "grp"}},
    {Grouping::Line, {"coalesce(line, '-')", "grp"}},
    {Grouping::Release, {"CASE WHEN release IS NULL THEN '-' ELSE " RELEASE_KEY " END", "grp"}},
};

// The groups' sums and those of all runs ("whole"), in one pass over the rows: the rows
// are first counted per group, result, failure status and flashed time (few, however
// many runs), and all the rest is done on those counts. The middle values are the
// times where the running count of flashed runs, in the order of their times, reaches
// the middle places; the commonest failures are ranked as the report ranks them.
std::string groupsStatement(const GroupingQuery& query, const std::string& runs)
{
    return std::string("WITH tallies AS (SELECT ") + query.key + " AS grp, result, "
           "CASE WHEN result = 'failed' THEN cause END AS status, "
           "CASE WHEN result = 'flashed' THEN seconds END AS seconds, count(*) AS n "
           "FROM " + runs + " runs WHERE " + InRange + " GROUP BY 1, 2, 3, 4), "
           "levels AS (SELECT false AS whole, * FROM tallies UNION ALL "
           "SELECT true, NULL, result, status, seconds, sum(n) FROM tallies GROUP BY result, status, seconds), "
           "placed AS (SELECT *, sum(n) FILTER (WHERE result = 'flashed') OVER (PARTITION BY whole, grp ORDER BY seconds) AS upto, "
           "sum(n) FILTER (WHERE result = 'flashed') OVER (PARTITION BY whole, grp) AS flashed, "
           "row_number() OVER (PARTITION BY whole, grp, result ORDER BY n DESC, status COLLATE \"C\") AS rank FROM levels) "
           "SELECT whole, " + query.shown + ", sum(n), coalesce(min(flashed), 0), "
           "coalesce(sum(n) FILTER (WHERE result = 'failed'), 0), "
           "min(seconds) FILTER (WHERE upto >= div(flashed + 1, 2)), min(seconds) FILTER (WHERE upto >= div(flashed, 2) + 1), "
           "min(seconds), max(seconds), json_agg(json_build_array(status, n) ORDER BY rank) "
           "FILTER (WHERE result = 'failed' AND rank <= " + std::to_string(CommonestFailuresShown) + ") "
           "FROM placed GROUP BY whole, grp";
}

// Each image's commonest path, the bytewise first of equally common ones.
const std::string ImagePathsStatement =
    std::string("SELECT sha256, path FROM (SELECT image_sha256 AS sha256, image_path AS path, row_number() OVER "
                "(PARTITION BY image_sha256 ORDER BY count(*) DESC, image_path COLLATE \"C\") AS rank "
                "FROM runs WHERE ") + InRange + " GROUP BY 1, 2) paths WHERE rank = 1";

// Each release's line and commonest image path on that line, keyed as releaseKey() does.
const std::string ReleasePathsStatement =
    std::string("SELECT grp, line, release, path FROM (SELECT " RELEASE_KEY " AS grp, "
                "coalesce(line, '-') AS line, release, image_path AS path, row_number() OVER "
                "(PARTITION BY " RELEASE_KEY " ORDER BY count(*) DESC, image_path COLLATE \"C\") "
                "AS rank FROM runs WHERE release IS NOT NULL AND ") + InRange + " GROUP BY 1, 2, 3, 4) paths WHERE rank = 1";

std::string failuresStatement(const std::string& runs)
{
    return "SELECT cause, station || ' ' || coalesce(port, '-'), count(*) FROM " + runs +
           " runs WHERE result = 'failed' AND " + InRange + " GROUP BY 1, 2";
}

// The runs with each one's cause of failure, as failureCause() names it. A table not yet
// upgraded has no column "ended": its runs have only their statuses.
std::string runsWithCauses(bool hasEnded)
{
    return std::string("(SELECT *, ") +
           (hasEnded ? "coalesce(ended, status, '-')" : "coalesce(status, '-')") + " AS cause FROM runs)";
}

constexpr const char* HasEndedStatement =
    "SELECT EXISTS (SELECT FROM pg_attribute WHERE attrelid = to_regclass('runs') AND attname = 'ended' "
    "AND NOT attisdropped)";

// The least and the greatest line, and whether every run has one: a scan without sorting.
const std::string LinesStatement =
    std::string("SELECT min(line), max(line), count(*) = count(line) FROM runs WHERE ") + InRange;

// The first and the last run's time in milliseconds; the index on time finds both.
const std::string TimeSpanStatement =
    std::string("SELECT floor(extract(epoch FROM min(time)) * 1000)::bigint, "
                "floor(extract(epoch FROM max(time)) * 1000)::bigint FROM runs WHERE ") + InRange;

// The bin as secondsBin() computes it, in the same double arithmetic.
const std::string SecondsBinsStatement =
    std::string("SELECT floor(seconds / $3::float8 + $4::float8)::bigint, count(*), "
                "count(*) FILTER (WHERE station || ' ' || coalesce(port, '-') = ANY ($5::text[])) FROM runs "
                "WHERE result = 'flashed' AND ") + InRange + " GROUP BY 1";

// A flashed run's release is withdrawn where its line has a withdrawal of that image after
// the run began; the run's own image path names it.
const std::string WithdrawnRunsStatement =
    std::string("SELECT station, port, adapter_serial, floor(extract(epoch FROM time) * 1000)::bigint, line, "
                "release, image_path FROM runs WHERE result = 'flashed' AND release IS NOT NULL AND ") + InRange +
    " AND EXISTS (SELECT FROM releases w WHERE w.action = 'withdraw' AND w.line = runs.line AND w.image_sha256 = "
    "runs.release AND w.time > runs.time) ORDER BY time, id";

template <typename Number>
Number numberOf(const std::optional<std::string>& text)
{
    Number number{};
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), number);
    return number;
}

// A text[] literal: every element quoted, its quotes and backslashes escaped.
std::string textArray(const std::vector<std::string>& elements)
{
    std::string literal = "{";
    for (const std::string& element : elements) {
        literal += literal.size() > 1 ? ",\"" : "\"";
        for (const char c : element) {
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

std::optional<std::string> bound(std::optional<std::int64_t> time)
{
    if (!time)
        return std::nullopt;
    return isoTime(*time);
}

}  // namespace

DatabaseSums::DatabaseSums(Database database, std::optional<std::int64_t> since, std::optional<std::int64_t> until)
    : database(std::move(database)), since(bound(since)), until(bound(until))
{
}

const std::string& DatabaseSums::runs()
{
    if (!runsWithCause) {
        const auto set = database.select(CountingSettings, {});
        if (const auto* problem = std::get_if<std::string>(&set))
            throw SumsUnavailable(*problem);
        const auto hasEnded = database.select(HasEndedStatement, {});
        if (const auto* problem = std::get_if<std::string>(&hasEnded))
            throw SumsUnavailable(*problem);
        runsWithCause = runsWithCauses(std::get<std::vector<Database::Row>>(hasEnded).at(0).at(0) == "t");
    }
    return *runsWithCause;
}

std::vector<Database::Row> DatabaseSums::select(const std::string& statement, const std::vector<std::string>& more)
{
    runs();
    std::vector<const char*> parameters{since ? since->c_str() : nullptr, until ? until->c_str() : nullptr};
    for (const std::string& parameter : more)
        parameters.push_back(parameter.c_str());
    auto selected = database.select(statement.c_str(), parameters);
    if (const auto* problem = std::get_if<std::string>(&selected))
        throw SumsUnavailable(*problem);
    return std::move(std::get<std::vector<Database::Row>>(selected));
}

GroupedSums DatabaseSums::groups(Grouping grouping)
{
    GroupedSums sums;
    std::map<std::string, std::size_t> named;  // an image's or release's key to its group, for its name
    for (const Database::Row& row : select(groupsStatement(GroupingQueries.at(grouping), runs()))) {
        GroupSums& group = row[0] == "t" ? sums.total : sums.groups.emplace_back();
        group.group = row[1].value_or("");
        group.runs = numberOf<int>(row[2]);
        group.flashed = numberOf<int>(row[3]);
        group.failed = numberOf<int>(row[4]);
        group.cancelled = group.runs - group.flashed - group.failed;
        group.lowerMiddle = numberOf<double>(row[5]);
        group.upperMiddle = numberOf<double>(row[6]);
        group.shortest = numberOf<double>(row[7]);
        group.longest = numberOf<double>(row[8]);
        if (row[9])
            for (const auto& failure : nlohmann::json::parse(*row[9]))  // [["BootError4", 12], ...]
                group.commonestFailures.emplace_back(failure.at(0), failure.at(1));
        if (isTimeBin(grouping)) {
            group.bin = numberOf<std::int64_t>(row[1]);
            group.group = timeBinName(grouping, group.bin);
        }
        if ((grouping == Grouping::Image || grouping == Grouping::Release) && row[0] != "t")
            named.emplace(group.group, sums.groups.size() - 1);
    }
    if (grouping == Grouping::Image)
        for (const Database::Row& row : select(ImagePathsStatement))
            if (const auto found = named.find(row[0].value_or("")); found != named.end())
                sums.groups[found->second].group = imageName(row[1].value_or(""), found->first);
    if (grouping == Grouping::Release)
        for (const Database::Row& row : select(ReleasePathsStatement))
            if (const auto found = named.find(row[0].value_or("")); found != named.end())
                sums.groups[found->second].group = releaseName(row[1], row[2], row[3].value_or(""));
    return sums;
}

std::vector<FailureSums> DatabaseSums::failures()
{
    std::vector<FailureSums> sums;
    for (const Database::Row& row : select(failuresStatement(runs())))
        sums.push_back({row[0].value_or(""), row[1].value_or(""), numberOf<int>(row[2])});
    return sums;
}

std::vector<SecondsBinSums> DatabaseSums::secondsBins(double width, const std::vector<std::string>& slowPorts)
{
    std::vector<SecondsBinSums> sums;
    for (const Database::Row& row :
         select(SecondsBinsStatement, {shortestText(width), shortestText(SecondsBinEdgeAllowance), textArray(slowPorts)}))
        sums.push_back({numberOf<std::int64_t>(row[0]), numberOf<int>(row[1]), numberOf<int>(row[2])});
    return sums;
}

std::optional<std::string> DatabaseSums::oneLine()
{
    const std::vector<Database::Row> rows = select(LinesStatement);
    const Database::Row& lines = rows.at(0);
    return lines[0] && lines[0] == lines[1] && lines[2] == "t" ? lines[0] : std::nullopt;
}

std::optional<TimeSpan> DatabaseSums::timeSpan()
{
    const std::vector<Database::Row> rows = select(TimeSpanStatement);
    const Database::Row& span = rows.at(0);
    if (!span[0])
        return std::nullopt;
    return TimeSpan{numberOf<std::int64_t>(span[0]), numberOf<std::int64_t>(span[1])};
}

std::vector<WithdrawnRun> DatabaseSums::withdrawnRuns()
{
    std::vector<WithdrawnRun> found;
    for (const Database::Row& row : select(WithdrawnRunsStatement))
        found.push_back({row[0].value_or(""), row[1], row[2], numberOf<std::int64_t>(row[3]), row[4],
                         releaseName(row[4], row[5], row[6].value_or("")), row[5].value_or("")});
    return found;
}
