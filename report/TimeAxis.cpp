#include "report/TimeAxis.h"

#include "report/Svg.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

namespace {

using namespace std::chrono;

constexpr double LabelGap = 10;
const std::int64_t HourMs = timeBinLength(Grouping::Hour);
const std::int64_t DayMs = timeBinLength(Grouping::Day);
constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class Unit { Hour, Day, Week, Month, Year };

// Marks every `count` units, counted from midnight, the month of January and the year 0.
struct Step {
    Unit unit;
    int count;
};

// From fine to coarse; a chart of days starts at the days, one of weeks at the weeks.
constexpr Step Steps[] = {{Unit::Hour, 1},  {Unit::Hour, 2},  {Unit::Hour, 3},   {Unit::Hour, 6},   {Unit::Hour, 12},
                          {Unit::Day, 1},   {Unit::Week, 1},  {Unit::Month, 1},  {Unit::Month, 3},  {Unit::Month, 6},
                          {Unit::Year, 1},  {Unit::Year, 2},  {Unit::Year, 5},   {Unit::Year, 10},  {Unit::Year, 20},
                          {Unit::Year, 50}, {Unit::Year, 100}, {Unit::Year, 1000}};

std::int64_t millisecondsOf(sys_days day)
{
    return std::int64_t{day.time_since_epoch().count()} * DayMs;
}

year_month_day dateOf(std::int64_t milliseconds)
{
    return year_month_day(floor<days>(sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(milliseconds))));
}

// `value` rounded up to a multiple of `step`, for negative values too.
std::int64_t roundedUp(std::int64_t value, std::int64_t step)
{
    const std::int64_t rest = value % step;
    return rest == 0 ? value : value - rest + (rest > 0 ? step : 0);
}

// The start of the first bin that starts at or after `time`.
std::int64_t nextBinStart(Grouping bin, std::int64_t time)
{
    const std::int64_t index = timeBinOf(bin, time);
    return timeBinStart(bin, index) == time ? time : timeBinStart(bin, index + 1);
}

// The first mark of the step at or after `time`.
std::int64_t nextMark(const Step& step, std::int64_t time)
{
    switch (step.unit) {
    case Unit::Hour: return roundedUp(time, step.count * HourMs);
    case Unit::Day: return nextBinStart(Grouping::Day, time);
    case Unit::Week: return nextBinStart(Grouping::Week, time);
    case Unit::Month: {
        const year_month_day date = dateOf(time);
        year_month month = date.year() / date.month();
        if (millisecondsOf(sys_days(month / 1)) < time)
            month += months(1);
        while ((static_cast<unsigned>(month.month()) - 1) % static_cast<unsigned>(step.count))
            month += months(1);
        return millisecondsOf(sys_days(month / 1));
    }
    case Unit::Year: {
        int year = static_cast<int>(dateOf(time).year());
        if (millisecondsOf(sys_days(std::chrono::year(year) / January / 1)) < time)
            ++year;
        while (year % step.count)
            ++year;
        return millisecondsOf(sys_days(std::chrono::year(year) / January / 1));
    }
    }
    return time;
}

std::vector<std::int64_t> marks(const Step& step, std::int64_t start, std::int64_t end)
{
    std::vector<std::int64_t> found;
    for (std::int64_t mark = nextMark(step, start); mark <= end; mark = nextMark(step, mark + 1))
        found.push_back(mark);
    return found;
}

// The first row's text: "06:00", the day of the month, "Dec", "2026".
std::string markText(Unit unit, std::int64_t time)
{
    const year_month_day date = dateOf(time);
    switch (unit) {
    case Unit::Hour: {
        const std::int64_t hour = (time - millisecondsOf(sys_days(date))) / HourMs;
        return (hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
    }
    case Unit::Day:
    case Unit::Week: return std::to_string(static_cast<unsigned>(date.day()));
    case Unit::Month: return MonthNames[static_cast<unsigned>(date.month()) - 1];
    case Unit::Year: return std::to_string(static_cast<int>(date.year()));
    }
    return {};
}

// What the second row names for a first row of `unit`: the day, the month, the year; none under years.
std::optional<Step> contextOf(Unit unit)
{
    switch (unit) {
    case Unit::Hour: return Step{Unit::Day, 1};
    case Unit::Day:
    case Unit::Week: return Step{Unit::Month, 1};
    case Unit::Month: return Step{Unit::Year, 1};
    case Unit::Year: return std::nullopt;
    }
    return std::nullopt;
}

// "12 Dec", "Dec" or "2026", with the year where it is not the one shown last.
std::string contextText(Unit unit, std::int64_t time, std::optional<int> yearShown)
{
    const year_month_day date = dateOf(time);
    const int year = static_cast<int>(date.year());
    if (unit == Unit::Year)
        return std::to_string(year);
    std::string text = MonthNames[static_cast<unsigned>(date.month()) - 1];
    if (unit == Unit::Day)
        text = std::to_string(static_cast<unsigned>(date.day())) + " " + text;
    if (yearShown != year)
        text += " " + std::to_string(year);
    return text;
}

bool leavesRoom(const TimeLabel& left, const TimeLabel& right)
{
    return right.x - left.x >= (labelRoom(left.text) + labelRoom(right.text)) / 2;
}

}  // namespace

double labelRoom(const std::string& text)
{
    return LabelCharacterWidth * static_cast<double>(text.size()) + LabelGap;
}

std::vector<TimeLabel> timeLabels(std::int64_t start, std::int64_t end, Grouping bin, double left, double right)
{
    const auto xOf = [&](std::int64_t time) {
        return left + (right - left) * static_cast<double>(time - start) / static_cast<double>(end - start);
    };
    const Unit finest = bin == Grouping::Hour ? Unit::Hour : bin == Grouping::Day ? Unit::Day : Unit::Week;

    // The finest step whose every label leaves room for the next; the coarsest else.
    std::vector<TimeLabel> labels;
    Unit shown = Unit::Year;
    for (const Step& step : Steps) {
        if (step.unit < finest)
            continue;
        labels.clear();
        for (const std::int64_t mark : marks(step, start, end))
            labels.push_back({xOf(mark), 0, markText(step.unit, mark)});
        shown = step.unit;
        if (std::ranges::adjacent_find(labels, [](const TimeLabel& a, const TimeLabel& b) { return !leavesRoom(a, b); }) ==
            labels.end())
            break;
    }
    // Crowded still (centuries of weeks): every label that leaves room for the one kept before it.
    std::vector<TimeLabel> kept;
    for (const TimeLabel& label : labels)
        if (kept.empty() || leavesRoom(kept.back(), label))
            kept.push_back(label);

    // The second row: what the chart's start is in, at its left end, then each change.
    const auto context = contextOf(shown);
    if (!context)
        return kept;
    // The start's label sits right of the axis's start; where it would crowd the first
    // change, the change names the time from there on and the start goes unnamed.
    const auto startLabel = [&](std::int64_t time, std::optional<int> yearShown) {
        TimeLabel label{xOf(time), 1, contextText(context->unit, time, yearShown)};
        label.x = std::max(label.x, left + labelRoom(label.text) / 2);
        return label;
    };
    std::vector<std::int64_t> changes = marks(*context, start, end);
    if (changes.empty() || (changes.front() != start && leavesRoom(startLabel(start, {}), startLabel(changes.front(), {}))))
        changes.insert(changes.begin(), start);
    std::optional<int> yearShown;
    const std::size_t firstRow = kept.size();
    for (const std::int64_t change : changes) {
        const TimeLabel label = startLabel(change, yearShown);
        if (kept.size() > firstRow && !leavesRoom(kept.back(), label))
            continue;
        kept.push_back(label);
        yearShown = static_cast<int>(dateOf(change).year());
    }
    return kept;
}
