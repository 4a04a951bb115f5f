// Where a report's runs come from beside files: the database, summed for a report or
// filled by an import.
#pragma once

#include "report/Report.h"
#include "report/ReportOptions.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

constexpr int ExitReported = 0;
constexpr int ExitUnreachable = 1;     // the database did not answer
constexpr int ExitUnwritten = 1;       // like the database, the --html page: a write failed
constexpr int ExitBroken = 1;          // an unforeseen error, told on standard error
constexpr int ExitUsage = 2;           // bad command line, connection string, table or file
constexpr int ExitPartlyImported = 3;  // a line, a run or a file of those to import not taken

struct Failure {
    int status;
    std::string text;
};

// The sums of the report's range, computed by the database.
std::variant<std::unique_ptr<RunSums>, Failure> fromDatabase(const ReportOptions& options);

// The runs of the report's range that flashed a release their line withdrew later, as
// the database knows them.
std::variant<std::vector<WithdrawnRun>, Failure> withdrawnFromDatabase(const ReportOptions& options);

// Stores the runs of the files to import; the exit status.
int importFiles(const ReportOptions& options);

// Says a problem on standard error.
void warn(const std::string& text);
