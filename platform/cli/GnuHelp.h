// Every program's command line in the usual GNU form: an option followed by its
// value's name alone (none of CLI11's type notes or notes on what excludes what:
// a wrong combination says so when it is used), -h/--help and -V/--version.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>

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
