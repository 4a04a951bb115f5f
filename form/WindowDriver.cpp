#include "form/WindowDriver.h"

#include <iterator>
#include <string_view>

namespace {
constexpr std::string_view DriverOption = "--driver";
}  // namespace

DriverArgument ReadDriverArgument(const std::vector<std::string>& arguments)
{
    DriverArgument read;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const std::string_view text = *argument;
        std::optional<std::string> value;
        if (text == DriverOption && std::next(argument) != arguments.end())
            value = *++argument;
        else if (text == DriverOption)
            value = "";
        else if (text.starts_with(DriverOption) && text[DriverOption.size()] == '=')
            value = std::string(text.substr(DriverOption.size() + 1));
        if (!value)
            continue;
        // An empty choice would quietly give the default driver.
        if (value->empty()) {
            read.problem = "--driver needs a library: serial, sim, d2xx or a library's path";
            return read;
        }
        read.choice = std::move(value);
    }
    return read;
}

bool InstallWindowDriver(int argc, char** argv, const DriverProblemTeller& tell)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const DriverArgument driver = ReadDriverArgument(arguments);
    if (driver.problem) {
        tell(*driver.problem);
        return false;
    }
    return installDriver(driver.choice, tell).has_value();
}
