#pragma once
// RunMode: the options this run was started with (automatic, unattended, headless, time scale).
namespace zelt {

// How this run of the supervisor was started: the command-line options that let it run a
// cell without a person at the PC. The program's start sets them once, before any window
// exists; the start-up and the windows read them.
struct RunOptions
{
    // Once start-up has synchronised the pallets, automatic running is switched on as the
    // operator's choice would.
    bool automatic = false;
    // No window waits for a person: every question is answered as the supervisor must
    // alone, and logged.
    bool unattended = false;
    // No window at all: the supervisor runs on a QCoreApplication, needing no display,
    // and the unattended operator answers every prompt.
    bool headless = false;
    // Every timer interval, wait and time-out runs this many times faster (simulated cells).
    double timeScale = 1.0;
};

const RunOptions &StartOptions();
void SetStartOptions(const RunOptions &options);

} // namespace zelt
