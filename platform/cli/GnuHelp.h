// Every program's command line in the usual GNU form: an option followed by its
// value's name alone (none of CLI11's type notes or notes on what excludes what:
// a wrong combination says so when it is used), -h/--help and -V/--version.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline void useGnuHelp(CLI::App& app, const std::string& program, std::size_t helpColumnWidth)
{
    class PlainFormatter : public CLI::Formatter {
    public:
        std::string make_option_opts(const CLI::Option* option) const override
        {
            return option->get_type_size() != 0 && !option->get_type_name().empty() ? " " + option->get_type_name() : "";
        }
    };
    app.formatter(std::make_shared<PlainFormatter>());
    app.get_formatter()->column_width(helpColumnWidth);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("-V,--version", program + " " + T728K_VERSION, "print the version and exit");
}

// What a command line CLI11 refused is told: its words, or the likely slip behind them. A
// long option with one dash ("-all") reads as short ones (-a -l -l), and a command that
// is none leaves CLI11 asking for one.
inline std::string parseErrorText(CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv)
{
    std::vector<CLI::App*> scopes = app.get_subcommands();  // the commands given, and the program
    scopes.push_back(&app);
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--")
            break;
        if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {
            const std::string name(argument.substr(1, argument.find('=') - 1));
            for (CLI::App* scope : scopes)
                if (scope->get_option_no_throw("--" + name))
                    return std::string(argument) + ": a long option takes two dashes (--" + name + ")";
        }
    }
    const std::vector<CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
    const std::vector<std::string> left = app.remaining();
    if (!commands.empty() && app.get_subcommands().empty() && !left.empty() && !left.front().starts_with('-')) {
        std::string names;
        for (const CLI::App* command : commands)
            names += (names.empty() ? "" : ", ") + command->get_name();
        return "no command \"" + left.front() + "\": the commands are " + names;
    }
    return error.what();
}
