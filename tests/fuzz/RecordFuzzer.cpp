// Reads the fuzzer's input as a station's run-record file (a file from another
// station is outside input), then sums the records up in every grouping and prints
// the report as text and CSV. Aborts when the reader throws, loses track of its
// lines (a record's line start out of order or past the end, more lines than the
// file holds), or a report's figures do not add up.
//
// A longer run by hand, after scripts/test built build-fuzz (new inputs go to the first folder):
//   mkdir -p /tmp/record-corpus
//   build-fuzz/tests/fuzz/record_fuzzer -max_total_time=3600 /tmp/record-corpus tests/fuzz/record-corpus
// A failing input is written to ./crash-*; once its bug is fixed it joins tests/fuzz/record-corpus/,
// which every build replays as the test record_fuzz_corpus.
#include "records/RecordFile.h"
#include "report/Report.h"
#include "report/ReportText.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::unique_ptr<ScratchFolder> scratch;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "record_fuzzer: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch = std::make_unique<ScratchFolder>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = scratch->path() / "runs.jsonl";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto lines = static_cast<std::uint64_t>(std::count(data, data + size, '\n')) + 1;

    for (const LastLine last : {LastLine::Read, LastLine::Wait}) {
        const auto read = readRecords(file, {}, SIZE_MAX, last, [](const SkippedLine&) {});
        check(read.has_value(), "a file that exists could not be read");
        check(read->starts.size() == read->records.size(), "a record without its line start");
        check(std::ranges::is_sorted(read->starts, {}, &FilePosition::offset), "line starts out of order");
        check(read->next.offset <= size, "read past the end of the file");
        check(read->next.line <= lines + 1, "more lines than the file holds");
        for (const FilePosition& start : read->starts)
            check(start.offset < read->next.offset && start.line < read->next.line, "a record past where the reading ended");

        for (const Grouping grouping : {Grouping::Station, Grouping::Port, Grouping::Image, Grouping::Hour, Grouping::Status}) {
            const Report report = makeReport(read->records, grouping);
            const GroupFigures& total = report.total;
            check(static_cast<std::size_t>(total.runs) <= read->records.size(), "more runs reported than read");
            check(total.runs == total.flashed + total.failed + total.cancelled, "runs that are none of the results");
            int grouped = 0;
            for (const GroupFigures& group : report.groups)
                grouped += group.runs;
            check(grouped == total.runs, "the groups do not add up to the total");
            reportTable(report, "group");
            reportCsv(report, "group");
        }
    }
    return 0;
}
