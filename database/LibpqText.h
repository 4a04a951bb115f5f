// libpq's texts as the database's files read them: its messages cut to their first
// line, a result's values. For the files of database/ only.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>

inline std::string firstLine(const char* text)
{
    std::string line(text ? text : "");
    line = line.substr(0, line.find('\n'));
    return line.empty() ? "unknown error" : line;
}

inline std::string textAt(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

inline std::optional<std::string> textOrNullAt(const PGresult* result, int row, int column)
{
    return PQgetisnull(result, row, column) ? std::nullopt : std::optional(textAt(result, row, column));
}
