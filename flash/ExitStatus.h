// The command's exit statuses, as its help and docs/production-line.md list them.
#pragma once

enum ExitStatus : int {
    ExitFlashed = 0,      // every chosen adapter flashed and verified
    ExitFailed = 1,       // at least one run failed
    ExitUsage = 2,        // bad command line, image or log file: nothing was sent
    ExitNoAdapter = 3,    // none attached, or none matches the choice
    ExitRecordLost = 4,   // every run flashed, but a run's record could not be written
    ExitInterrupted = 130,  // SIGINT or SIGTERM: the runs stopped, the adapters released
};
