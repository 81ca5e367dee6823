#pragma once

// Runs the real program at a real terminal: a pseudo-terminal of a given
// size is its standard input, output and error (or, given a file for its
// standard output, its standard input and error).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TerminalStep {
    // Once the output holds this (after what earlier steps waited for)…
    QByteArray waitFor;
    // …the terminal takes this many columns (0: unchanged)…
    int columns = 0;
    // …and this is typed.
    QByteArray input;
};

struct TerminalRun {
    // The exit status, or -1.
    int status = -1;
    // Everything the terminal received, as the terminal received it.
    QByteArray output;
};

inline TerminalRun RunAtTerminal(const QByteArray &program, const QList<QByteArray> &arguments,
                                 const QProcessEnvironment &env, const QByteArray &workingFolder,
                                 int columns, const QList<TerminalStep> &steps = {},
                                 const QByteArray &standardOutputFile = {})
{
    // Everything the child needs is made before the fork.
    QList<QByteArray> argumentBytes{program};
    argumentBytes += arguments;
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environmentBytes;
    for (const QString &entry : env.toStringList())
        environmentBytes.append(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    TerminalRun result;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0)
        return result;
    if (child == 0) {
        if (::chdir(workingFolder.constData()) != 0)
            ::_exit(126);
        // Standard output elsewhere: the terminal shows standard error alone.
        if (!standardOutputFile.isEmpty()) {
            const int out = ::open(standardOutputFile.constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
                ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    qsizetype searchFrom = 0;
    qsizetype step = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (step < steps.size()) {
            const TerminalStep &next = steps[step];
            const qsizetype at = result.output.indexOf(next.waitFor, searchFrom);
            if (at < 0)
                break;
            searchFrom = at + next.waitFor.size();
            if (next.columns > 0) {
                size.ws_col = static_cast<unsigned short>(next.columns);
                ::ioctl(master, TIOCSWINSZ, &size);
            }
            if (!next.input.isEmpty() &&
                ::write(master, next.input.constData(), size_t(next.input.size())) < 0)
                break;
            ++step;
        }
        if (clock.elapsed() > 120000) {
            ::kill(child, SIGKILL);
            break;
        }
        struct pollfd ready {
            master, POLLIN, 0
        };
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // The terminal's end reads EIO once the program and its children are gone.
        if (got <= 0)
            break;
        result.output.append(buffer, got);
    }
    ::close(master);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}
