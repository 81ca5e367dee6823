#pragma once

// While one lives, SIGINT, SIGTERM and SIGHUP ask the run to stop after the
// file in hand instead of killing the program mid-way; a second such signal
// ends the program at once, as the user then plainly wants (what the journal
// says was about to happen is resolved by the next run or a restore).
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The first signal received, or 0.
    static int received();
};
