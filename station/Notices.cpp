/*
 * Keeps a bounded queue in which a text stands once: a repeat raises its count in place and makes
 * take() return the line again. It has no lock, so threads sharing it must bring one.
 */
#include "station/Notices.h"

#include <algorithm>
#include <utility>

void Notices::add(std::string text)
{
    const auto same = std::ranges::find(kept, text, &Line::text);
    if (same != kept.end()) {
        ++same->times;
        same->taken = false;
        return;
    }
    kept.push_back({std::move(text)});
    // One push exceeds the limit by one line at most, so one pop is enough.
    if (kept.size() > NoticeLimit)
        kept.pop_front();
}

std::vector<std::string> Notices::lines() const
{
    std::vector<std::string> shownLines;
    for (const Line& line : kept)
        shownLines.push_back(shown(line));
    return shownLines;
}

std::vector<std::string> Notices::take()
{
    std::vector<std::string> untaken;
    for (Line& line : kept)
        if (!std::exchange(line.taken, true))
            untaken.push_back(shown(line));
    return untaken;
}

std::string Notices::shown(const Line& line)
{
    return line.times == 1 ? line.text : line.text + " (" + std::to_string(line.times) + " times)";
}
