/*
 * Turns the raw argument bytes into a CommandLine value. The first argument picks help, version or
 * an entry of CommandSpecs(); that entry's option list then drives parseCommand, where each option
 * found writes into the line through its apply function. Arguments that cannot be read come back
 * as a fresh UsageError line holding the message, so the fields filled up to then are dropped.
 */
#include "app/cli/CommandLine.h"

#include "app/cli/CommandTable.h"

#include <QFile>

#ifndef OSTRIVANEL_VERSION
// Has to be a string literal: VersionLine() joins it to the program's name at compile time.
#define OSTRIVANEL_VERSION "0"
#endif

namespace {

CommandLine usageError(const QString &error)
{
    CommandLine line;
    line.command = CommandLine::Command::UsageError;
    line.error = error;
    return line;
}

QByteArray latin1(QLatin1StringView name)
{
    return QByteArray(name.data(), name.size());
}

// For messages only; the line keeps paths as the bytes received.
QString text(const QByteArray &argument)
{
    return QFile::decodeName(argument);
}

const OptionSpec *findOption(const CommandSpec &command, const QByteArray &argument)
{
    for (const OptionSpec &option : command.options) {
        // The whole argument must match, so "--move=X" is not found, nor are grouped letters such
        // as "-qq".
        if (argument == latin1(option.name) ||
            (option.shortName != 0 && argument.size() == 2 && argument[0] == '-' &&
             argument[1] == option.shortName))
            return &option;
    }
    return nullptr;
}

// The arguments of one command: its options, each with its value where it
// takes one, and its one operand.
CommandLine parseCommand(const CommandSpec &command, const QList<QByteArray> &arguments)
{
    CommandLine line;
    line.command = command.command;
    bool operandSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // A lone "-" is an operand. Other words with a leading dash are options, so a path such as
        // "-old" has to be written "./-old".
        if (argument.startsWith('-') && argument != "-") {
            const OptionSpec *option = findOption(command, argument);
            if (!option)
                return usageError(QStringLiteral("Option inconnue pour %1 : %2")
                                      .arg(command.name, text(argument)));
            QByteArray value;
            if (!option->value.isEmpty()) {
                if (i + 1 >= arguments.size())
                    return usageError(QStringLiteral("L'option %1 demande %2.")
                                          .arg(option->name, option->valueNoun));
                // Taken whatever it looks like, which lets "--report -" through; advancing i keeps
                // the value from being read again as an operand.
                value = arguments[++i];
            }
            const QString error = option->apply(line, value);
            if (!error.isEmpty())
                return usageError(error);
        } else if (operandSeen) {
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(argument)));
        } else {
            line.target = argument;
            operandSeen = true;
        }
    }
    // An empty argument takes the operand's place but is refused like a missing one.
    if (!operandSeen || line.target.isEmpty())
        return usageError(command.missingOperand);
    return line;
}

} // namespace

qint64 ParseDuration(const QByteArray &text)
{
    if (text.size() < 2)
        return -1;
    qint64 unit = 0;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
    case 'j':
        unit = 86400;
        break;
    default:
        return -1;
    }
    const QByteArray digits = text.chopped(1);
    // Checked by hand because toLongLong would also accept a sign or surrounding spaces.
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    // Beyond a century there is nothing left to keep apart.
    if (!ok || count > qint64(36500) * 86400 / unit)
        return -1;
    // Cannot overflow, as the bound was divided by the unit: days stop at 36500. "12h" gives 12 *
    // 3600 = 43200.
    return count * unit;
}

CommandLine ParseCommandLine(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return {};
    const QByteArray &command = arguments.first();
    if (command == "--help" || command == "-h" || command == "help") {
        if (arguments.size() > 1)
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(arguments[1])));
        CommandLine line;
        line.command = CommandLine::Command::Help;
        return line;
    }
    if (command == "--version") {
        if (arguments.size() > 1)
            return usageError(QStringLiteral("Argument en trop : %1").arg(text(arguments[1])));
        CommandLine line;
        line.command = CommandLine::Command::Version;
        return line;
    }
    // Help is recognised only as the first argument; "purge --help" reaches the command's own
    // options and is refused as unknown.
    for (const CommandSpec &spec : CommandSpecs()) {
        if (command == latin1(spec.name))
            return parseCommand(spec, arguments);
    }
    return usageError(QStringLiteral("Commande inconnue : %1").arg(text(command)));
}

QString VersionLine()
{
    return QStringLiteral("ostrivanel-purge " OSTRIVANEL_VERSION);
}
