// The runs table as this version's queries read it, whichever version made it.
#pragma once

#include "database/Database.h"

#include <charconv>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A subquery, "(SELECT ...)", of the table's rows: every column of this version's, those
// an earlier version's table lacks as NULL (false for a flag), and each run's cause of
// failure as failureCause() names it, as "cause".
struct RunsSubquery {
    std::string text;
};
// The subquery for the table as it is; or why the server did not say which columns it has.
std::variant<RunsSubquery, std::string> readableRuns(Database& database);

// A text[] literal: every element quoted, its quotes and backslashes escaped.
std::string textArray(const std::vector<std::string>& elements);

// A value as the server shows it, read as a number; 0 for NULL.
template <typename Number>
Number numberOf(const std::optional<std::string>& text)
{
    Number number{};
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), number);
    return number;
}
