#include "app/cli/StopSignals.h"

#include <csignal>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = int(std::size(kSignals));

volatile std::sig_atomic_t receivedSignal = 0;
// Set while a StopSignals lives: a run then stops after the file in hand.
volatile std::sig_atomic_t runListening = 0;

bool ignoredAtStart[kSignalCount] = {};

// Only what may be called inside a handler: write(2) of fixed texts, _exit.
void writeText(const char *text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written);
}

[[noreturn]] void endForSignal(int signal)
{
    writeText("ostrivanel-purge: interrompu par le signal ");
    writeText(signal == SIGINT ? "SIGINT (Ctrl-C)" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    writeText(".\n");
    ::_exit(128 + signal);
}

void onSignal(int signal)
{
    if (!runListening)
        endForSignal(signal);
    if (receivedSignal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    receivedSignal = signal;
}

void setHandler(int signal, struct sigaction *previous)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the run looks at the request between files.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, previous);
}

struct sigaction previous[kSignalCount];

} // namespace

void InstallStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kSignals)
        sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        sigaction(kSignals[i], nullptr, &current);
        ignoredAtStart[i] = current.sa_handler == SIG_IGN;
        if (!ignoredAtStart[i])
            setHandler(kSignals[i], nullptr);
    }
    // A signal that came meanwhile is handled here, by the handler now in place.
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

StopSignals::StopSignals()
{
    receivedSignal = 0;
    runListening = 1;
    for (int i = 0; i < kSignalCount; ++i) {
        if (!ignoredAtStart[i])
            setHandler(kSignals[i], &previous[i]);
    }
}

StopSignals::~StopSignals()
{
    // From here a signal ends the program at once, said, as outside any run.
    runListening = 0;
    for (int i = 0; i < kSignalCount; ++i) {
        if (!ignoredAtStart[i])
            sigaction(kSignals[i], &previous[i], nullptr);
    }
}

int StopSignals::received()
{
    return receivedSignal;
}
