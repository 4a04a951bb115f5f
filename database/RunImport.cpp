/*
 * Reads a run file batch by batch and stores each batch before reading the next. importRuns()
 * drives the loop, and store() sends one batch, going record by record when the server refuses the
 * data. Both add to the caller's counts as they go, so these still tell what was done when a
 * failure ends the import early.
 */
#include "database/RunImport.h"

#include "platform/files/PathText.h"
#include "records/RecordFile.h"

#include <span>

namespace {

using Warning = std::function<void(const std::string&)>;

std::string lineOf(const std::filesystem::path& file, std::uint64_t line)
{
    return textOf(file) + " line " + std::to_string(line);
}

// Stores a batch; where the server refuses a run for its data, which spoils the whole
// statement, each goes alone to find it. What keeps the runs from the server, if anything.
std::optional<std::string> store(Database& database, const RecordsRead& read, const std::filesystem::path& file,
                                 ImportedRuns& counts, const Warning& warn)
{
    std::size_t added = 0;
    const auto problem = database.store(read.records, &added);
    if (!problem) {
        counts.added += added;
        return std::nullopt;
    }
    // Only refused data is worth narrowing down to a record; any other problem ends the batch
    // here.
    if (!problem->refusedData)
        return problem->text;
    for (std::size_t record = 0; record < read.records.size(); ++record) {
        std::size_t addedAlone = 0;
        const auto alone = database.store(std::span(read.records).subspan(record, 1), &addedAlone);
        // The records before this one stay stored and counted, and importing the file again adds
        // nothing for them.
        if (alone && !alone->refusedData)
            return alone->text;
        if (alone) {
            ++counts.refused;
            warn(lineOf(file, read.starts[record].line) + " not imported: the database refuses it (" + alone->text +
                 ")");
        }
        counts.added += addedAlone;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImportProblem> importRuns(Database& database, const std::filesystem::path& file, ImportedRuns& counts,
                                        const Warning& warn)
{
    const auto opened = File::forReading(file);
    if (!opened)
        return ImportProblem{ImportProblem::Lost::File, "cannot read " + textOf(file)};
    const auto skipped = [&](const SkippedLine& line) {
        ++counts.skipped;
        warn(lineOf(file, line.start.line) + " skipped: " + line.why);
    };
    for (FilePosition from;;) {
        // LastLine::Read takes a last line without a line end too, where the shipper waits for its
        // rest.
        const auto read = readRecords(*opened, from, Database::BatchLimit, LastLine::Read, skipped);
        if (!read)
            return ImportProblem{ImportProblem::Lost::File,
                                 "cannot read " + textOf(file) + " from line " + std::to_string(from.line)};
        // Counted before storing: if the database fails, `runs` includes this whole batch, `added`
        // perhaps none of it.
        counts.runs += read->records.size();
        if (!read->records.empty())
            if (const auto problem = store(database, *read, file, counts, warn))
                return ImportProblem{ImportProblem::Lost::Database,
                                     "cannot store the runs of " + textOf(file) + ": " + *problem};
        // Short of the limit: the reader came to the file's end.
        if (read->records.size() < Database::BatchLimit)
            return std::nullopt;
        // After exactly BatchLimit records, the next pass reads none, skips store() and returns.
        from = read->next;
    }
}
