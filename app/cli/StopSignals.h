#pragma once

// Called first thing in main(), before any thread exists: SIGINT, SIGTERM and
// SIGHUP are blocked, given their handler, then let through, so that no stop
// ends the program unsaid, not even one that came while the handler was being
// put in place. Outside a run, such a signal ends the program at once with
// 128+N after one line on the standard error. A signal the program was
// started with ignored (nohup) stays ignored.
void InstallStopSignals();

// While one lives, SIGINT, SIGTERM and SIGHUP ask the run to stop after the
// file in hand instead of ending the program mid-way; a second such signal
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
