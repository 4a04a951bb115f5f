#include "station/Notices.h"

#include <utility>

void Notices::add(std::string text)
{
    untold.push_back(std::move(text));
}

std::vector<std::string> Notices::take()
{
    return std::exchange(untold, {});
}
