/*
 * Reads one JSON line into a RunRecord or says what is wrong with it, and converts times and
 * numbers between text and value. recordFromLine takes the members through Members readers, which
 * note a problem and go on with a default instead of stopping; their problems are looked at once
 * all members are read, and the checks on the values follow. parseIsoTime moves a single position
 * through its text with digits and take, which advance it only on a match.
 */
#include "records/RunRecord.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace {

using nlohmann::json;

constexpr std::int64_t SecondsPerMinute = 60;
// A time falls in the years 0001 to 9999, in UTC: PostgreSQL has no year 0, and a later
// year takes five digits.
constexpr std::chrono::sys_days FirstDay = std::chrono::year(1) / std::chrono::January / 1;
// Exclusive: the first moment that is too late.
constexpr std::chrono::sys_days PastLastDay = std::chrono::year(10000) / std::chrono::January / 1;

// Reads a record's members, remembering the first that is missing or of the wrong type.
class Members {
public:
    // Keeps a reference, so the JSON object must outlive the reader.
    explicit Members(const json& object) : object(object) {}

    // A missing or unfit member gives an empty string. `problem` tells this from a text that
    // really is empty, so it has to be checked before the value is used.
    std::string text(const char* name) { return optionalText(name, false).value_or(""); }
    std::optional<std::string> textOrNull(const char* name) { return optionalText(name, true); }
    // Members an earlier version's lines lack: absent reads as null, or false.
    std::optional<std::string> laterTextOrNull(const char* name)
    {
        return object.contains(name) ? textOrNull(name) : std::nullopt;
    }
    // A member that is present must be a boolean: null is refused here, though laterTextOrNull
    // accepts it. After the contains test, find does not return nullptr.
    bool laterFlag(const char* name)
    {
        if (!object.contains(name))
            return false;
        const json* member = find(name);
        if (!member->is_boolean())
            complain(name, "true or false");
        return member->is_boolean() && member->get<bool>();
    }
    int integer(const char* name)
    {
        const json* member = find(name);
        if (member && !(member->is_number_integer() && fits(*member)))
            complain(name, "an integer");
        // Converts only while no problem is known, from this member or an earlier one, so get does
        // not run on a wrong type.
        return member && problem.empty() ? member->get<int>() : 0;
    }
    double number(const char* name)
    {
        const json* member = find(name);
        if (member && !member->is_number())
            complain(name, "a number");
        return member && problem.empty() ? member->get<double>() : 0;
    }
    // The reader of a nested object, with a prefix that makes its problems read "adapter.index".
    // Where the object is missing or of another type the reader gets an empty one, so the caller
    // can go on without a check; it then complains of its own members as well.
    Members inner(const char* name)
    {
        const json* member = find(name);
        if (member && !member->is_object())
            complain(name, "an object");
        return Members(member && member->is_object() ? *member : Empty, prefix + name + ".");
    }

    std::string problem;

private:
    Members(const json& object, std::string prefix) : object(object), prefix(std::move(prefix)) {}

    // Whether the number fits 32 bits with a sign. The parser stores non-negative integers as
    // unsigned 64-bit, and the largest of them would change value if read as signed: hence two
    // comparisons. 2147483647 fits, 2147483648 does not.
    static bool fits(const json& number)
    {
        return number.is_number_unsigned() ? number.get<std::uint64_t>() <= INT32_MAX
                                           : number.get<std::int64_t>() >= INT32_MIN && number.get<std::int64_t>() <= INT32_MAX;
    }
    const json* find(const char* name)
    {
        const auto member = object.find(name);
        if (member == object.end()) {
            complain(name, "present");
            return nullptr;
        }
        return &*member;
    }
    // nullopt means either a permitted null or a failure; only the failure leaves a problem
    // behind.
    std::optional<std::string> optionalText(const char* name, bool nullable)
    {
        const json* member = find(name);
        if (!member || (nullable && member->is_null()))
            return std::nullopt;
        if (!member->is_string()) {
            complain(name, nullable ? "a string or null" : "a string");
            return std::nullopt;
        }
        // PostgreSQL's text holds no NUL.
        if (member->get_ref<const std::string&>().find('\0') != std::string::npos)
            complain(name, "free of NUL characters");
        return member->get<std::string>();
    }
    void complain(const char* name, const char* what)
    {
        // The first problem stays; later ones are often its consequences.
        if (problem.empty())
            problem = "\"" + prefix + name + "\" is not " + what;
    }

    // Static, since a reader made by inner still refers to it after inner has returned.
    static inline const json Empty = json::object();
    const json& object;
    std::string prefix;
};

bool isUuid(const std::string& text)
{
    constexpr std::string_view Shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != Shape.size())
        return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        // An x in the shape stands for a hex digit. Capitals are refused because ids are compared
        // as text, where another spelling would pass for another run.
        if (Shape[i] == '-' ? c != '-' : !hex)
            return false;
    }
    return true;
}

// Reads the digits of a fixed-width number at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t width)
{
    if (at + width > text.size())
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + width, value);
    // The number must fill its width: in "2024-5-17" the month's two characters are "5-", parsing
    // stops after the first, and the text is refused.
    if (error != std::errc() || end != text.data() + at + width)
        return std::nullopt;
    at += width;
    return value;
}

bool take(std::string_view text, std::size_t& at, char expected)
{
    if (at < text.size() && text[at] == expected) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

// Reads a date, an optional time and an optional Z or offset. "2024-05-17 08:30+02:00" becomes
// 08:30 less 120 minutes, 06:30 UTC.
std::optional<std::int64_t> parseIsoTime(std::string_view text)
{
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    const bool dashed = take(text, at, '-');
    const auto month = digits(text, at, 2);
    const bool dashed2 = take(text, at, '-');
    const auto day = digits(text, at, 2);
    // The reads above go on after a failure, so all are tested here before a value is used. The
    // day is held only against 31; the length of the month is tested once the date is built.
    if (!year || !month || !day || !dashed || !dashed2 || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (take(text, at, 'T') || take(text, at, ' ')) {
        const auto h = digits(text, at, 2);
        const bool colon = take(text, at, ':');
        const auto m = digits(text, at, 2);
        if (!h || !colon || !m || *h > 23 || *m > 59)
            return std::nullopt;
        hour = *h;
        minute = *m;
        if (take(text, at, ':')) {
            const auto s = digits(text, at, 2);
            if (!s || *s > 59)
                return std::nullopt;
            second = *s;
            if (take(text, at, '.')) {
                // Milliseconds: the first three digits of the fraction, the rest dropped.
                std::size_t fractionDigits = 0;
                // Integer division takes the weight through 100, 10, 1 and then 0: "25" gives 200
                // + 50 = 250 ms, and digits from the fourth on add nothing.
                int scale = 100;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                    millisecond += (text[at] - '0') * scale;
                    scale /= 10;
                    ++at;
                    ++fractionDigits;
                }
                if (fractionDigits == 0)
                    return std::nullopt;
            }
        }
    }
    std::int64_t offsetMinutes = 0;
    if (!take(text, at, 'Z') && at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        const auto h = digits(text, at, 2);
        // The colon may be left out: +0200 reads like +02:00.
        take(text, at, ':');
        const auto m = digits(text, at, 2);
        if (!h || !m || *h > 23 || *m > 59)
            return std::nullopt;
        offsetMinutes = sign * (*h * SecondsPerMinute + *m);
    }
    // Anything left over, even a space, makes the text no time.
    if (at != text.size())
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // A 31st of a shorter month: no such date.
    if (!date.ok())
        return std::nullopt;
    const auto utc = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute - offsetMinutes) +
                     std::chrono::seconds(second) + std::chrono::milliseconds(millisecond);
    // Tested after the offset is applied, which can carry a time over the edge:
    // 0001-01-01T00:00+01:00 falls in the year before and is refused.
    if (utc < FirstDay || utc >= PastLastDay)
        return std::nullopt;
    return utc.time_since_epoch() / std::chrono::milliseconds(1);
}

std::string shortestText(double number)
{
    char text[32];
    // Without a precision to_chars writes the shortest form that reads back the same, which fits
    // the buffer for any double. It adds no NUL, so the end comes from the returned pointer.
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
}

std::variant<RunRecord, std::string> recordFromLine(std::string_view line)
{
    // With exceptions turned off, broken JSON comes back as a discarded value.
    const json object = json::parse(line, nullptr, false);
    if (object.is_discarded())
        return "not JSON";
    if (!object.is_object())
        return "not a JSON object";

    Members members(object);
    Members adapter = members.inner("adapter");
    Members image = members.inner("image");
    RunRecord record;
    record.id = members.text("id");
    // Parsed only after the members are found in order, so a missing time is reported as missing
    // and not as malformed.
    const std::string time = members.text("time");
    record.station = members.text("station");
    record.line = members.laterTextOrNull("line");
    record.port = members.textOrNull("port");
    record.adapterIndex = adapter.integer("index");
    record.adapterSerial = adapter.text("serial");
    record.adapterDescription = adapter.text("description");
    record.node = adapter.textOrNull("node");
    record.imagePath = image.text("path");
    record.imageBytes = image.integer("bytes");
    record.imagePages = image.integer("pages");
    record.imageSha256 = image.text("sha256");
    record.release = members.laterTextOrNull("release");
    record.unreleased = members.laterFlag("unreleased");
    record.module = members.laterTextOrNull("module");
    record.scan = members.laterTextOrNull("scan");
    record.reflash = members.laterFlag("reflash");
    record.result = members.text("result");
    record.ended = members.laterTextOrNull("ended");
    record.status = members.textOrNull("status");
    record.message = members.textOrNull("message");
    record.seconds = members.number("seconds");

    // The outer problem wins, then the adapter's, then the image's: a line without "adapter" is
    // told that this is not present, not that "adapter.index" is not.
    for (const Members* part : {&adapter, &image})
        if (members.problem.empty())
            members.problem = part->problem;
    if (!members.problem.empty())
        return members.problem;
    if (!isUuid(record.id))
        return "\"id\" is not a lower-case UUID";
    const auto began = parseIsoTime(time);
    if (!began)
        return "\"time\" is not an ISO 8601 time of the years 0001 to 9999";
    record.time = *began;
    constexpr std::string_view Results[] = {"flashed", "failed", "cancelled"};
    if (std::ranges::find(Results, record.result) == std::end(Results))
        return "\"result\" is not \"flashed\", \"failed\" or \"cancelled\"";
    if (record.ended && *record.ended != "unplugged")
        return "\"ended\" is not \"unplugged\"";
    if (record.scan && *record.scan != "required" && *record.scan != "optional")
        return "\"scan\" is not \"required\", \"optional\" or null";
    return record;
}
