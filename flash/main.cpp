// t728k-flash: flashes the image into the modules behind one, several or every
// attached adapter at once, or into each module as it is plugged in (--watch),
// with progress on standard error and a result per adapter on standard output.
#include "database/ConnectionString.h"
#include "database/RunRecords.h"
#include "flash/AdapterChoice.h"
#include "flash/ExitStatus.h"
#include "flash/FlashAll.h"
#include "flash/Interrupt.h"
#include "flash/Options.h"
#include "flash/Watch.h"
#include "platform/cli/ClosedPipes.h"
#include "platform/cli/LastResort.h"
#include "platform/cli/Utf8Arguments.h"
#include "platform/console/Console.h"
#include "platform/driver/DriverLibrary.h"
#include "records/StationDefaults.h"
#include "releases/LineImage.h"
#include "runs/FlashImage.h"
#include "runs/JsonLine.h"
#include "runs/RunResult.h"
#include "runs/ShownText.h"
#include "station/SerialScanner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The one image every session reads; static, so no thread's stack holds it.
uint8_t imageBuffer[ImageBufferSize];

int fail(int status, const std::string& text)
{
    std::fprintf(stderr, "t728k-flash: %s%s", text.c_str(), text.ends_with('\n') ? "" : "\n");
    return status;
}

// The records' warnings may quote a record's texts.
void warn(const std::string& text)
{
    std::fprintf(stderr, "t728k-flash: %s\n", printable(text).c_str());
}

int list(bool json)
{
    const std::vector<Adapter> attached = listAdapters();
    if (attached.empty())
        return fail(ExitNoAdapter, "no adapter is attached");
    if (json)
        for (const Adapter& adapter : attached)
            std::printf("%s\n", jsonLine(adapterJson(adapter)).c_str());
    else
        std::fputs(listingText(attached).c_str(), stdout);
    return ExitFlashed;
}

ProgressDisplay displayFor(const Options& options)
{
    if (options.quiet)
        return ProgressDisplay::None;
    return isLiveConsole(StandardError) ? ProgressDisplay::Live : ProgressDisplay::TenthLines;
}

void printResults(const std::vector<RunResult>& results, const RunImage& image, const std::string& station,
                  bool json)
{
    if (json) {
        for (const RunResult& result : results)
            std::printf("%s\n", jsonLine(resultJson(result, image.image, station, image.release)).c_str());
        return;
    }
    std::fputs(resultText(results).c_str(), stdout);
    if (results.size() > 1)
        std::fputs(summaryLine(results).c_str(), stdout);
}

int watch(const Options& options)
{
    // Ctrl+C still ends the program at once while the database is checked: nothing was sent.
    auto opened = Station::open(
        {.imagePath = options.image, .logPath = options.log, .database = options.db, .ports = options.ports,
         .line = options.line, .scanMode = options.scans.mode, .serialPattern = options.scans.pattern});
    if (const auto* problem = std::get_if<std::string>(&opened))
        return fail(ExitUsage, *problem);
    Station& station = *std::get<std::unique_ptr<Station>>(opened);
    // Goes before the station it hands the scans to.
    auto scanner = SerialScanner::open(station, options.scans);
    if (const auto* problem = std::get_if<std::string>(&scanner))
        return fail(ExitUsage, *problem);
    installInterruptHandlers();
    return watchAdapters(station, options);
}

// The runs decide: an interrupt after the last run only cut the wait for the database short.
int exitStatusOf(const std::vector<RunResult>& results)
{
    const auto any = [&](RunOutcome outcome) {
        return std::ranges::any_of(results, [&](const RunResult& result) { return result.outcome == outcome; });
    };
    if (any(RunOutcome::Cancelled))
        return ExitInterrupted;
    return any(RunOutcome::Failed) ? ExitFailed : ExitFlashed;
}

int flash(int argc, char** argv)
{
    Utf8Arguments arguments(argc, argv);
    surviveClosedPipes();
    // Every check of the command line, the image, the log and the database comes before the first driver call.
    const auto parsed = parseCommandLine(arguments.count(), arguments.values());
    if (const auto* early = std::get_if<EarlyExit>(&parsed)) {
        std::fputs(early->text.c_str(), early->toStandardError ? stderr : stdout);
        return early->status;
    }
    const Options& options = std::get<Options>(parsed);
    if (const auto warning = options.db ? passwordWarning(*options.db) : std::nullopt)
        warn(*warning);
    const auto driver = installDriver("t728k-flash", options.driver);
    if (!driver)
        return ExitUsage;
    if (options.list) {
        std::fprintf(stderr, "%s\n", driverLine(*driver).c_str());
        return list(options.json);
    }
    if (options.watch)
        return watch(options);

    const auto chosen = chosenImage(options.image, options.line, imageBuffer);
    if (const auto* problem = std::get_if<std::string>(&chosen))
        return fail(ExitUsage, *problem);
    const LineImage& lineImage = std::get<LineImage>(chosen);
    const FlashImage& image = lineImage.image;
    if (lineImage.releaseNote)
        warn(*lineImage.releaseNote);
    for (const std::string& note : lineImage.notes)
        warn(note);
    if (lineImage.standing.hold)
        return fail(ExitUsage, lineImage.standing.hold->tile + ": nothing flashed");

    // Ctrl+C still ends the program at once while the database is checked: nothing was sent.
    auto opened = RunRecords::open(options.log, options.db, warn);
    if (const auto* problem = std::get_if<std::string>(&opened))
        return fail(ExitUsage, *problem);
    RunRecords& records = std::get<RunRecords>(opened);

    installInterruptHandlers();
    const std::vector<Adapter> attached = listAdapters();
    const Choice choice = chooseAdapters(attached, options);
    if (choice.adapters.empty())
        return fail(ExitNoAdapter, choice.problem);
    if (!options.serials.empty() && !driverOpensByLocationOrSerial())
        std::fputs("t728k-flash: the driver library cannot open by serial number; opening by listing index\n", stderr);

    if (const auto note = partPageNote(image))
        std::fprintf(stderr, "%s\n", note->c_str());

    const std::string station = stationName();
    const std::vector<RunResult> results =
        flashAdapters(choice.adapters, image, displayFor(options),
                      [&](const RunResult& result) {
                          if (result.lockIgnored)
                              warn(*result.lockIgnored);
                          if (const auto problem =
                                  records.keep(jsonLine(resultJson(result, image, station, lineImage.release))))
                              warn(*problem);
                      });
    const auto cutShort = interruptFromNowOn();
    printResults(results, lineImage, station, options.json);
    if (const auto left = records.finish(LastRunsWait, cutShort))
        warn(*left);
    const int status = exitStatusOf(results);
    return status == ExitFlashed && records.lost() > 0 ? ExitRecordLost : status;
}

}  // namespace

int main(int argc, char** argv)
{
    return runReportingExceptions("t728k-flash", ExitFailed, [&] { return flash(argc, argv); });
}
