// t728k-flash --watch: the station without a window, for a headless fixture.
#pragma once

#include "flash/Options.h"
#include "station/Station.h"

// Flashes each module as its adapter is plugged in: a result line per module on
// standard output (JSON with --json), a live line per running port on a terminal.
// Runs until SIGINT or SIGTERM, then stops every run at its next step, waits until
// each adapter is released, gives the database a few seconds at most for the last
// runs (a second signal ends that wait at once), prints the totals and returns the
// exit status. Once standard output is closed it starts no new module and ends the
// same way when the runs under way have finished.
int watchAdapters(Station& station, const Options& options);
