#pragma once

#include "app/cli/CommandLine.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// One option of a command, declared once: the parser, the help and the tests
// that compare the help with the manual page all read it here.
struct OptionSpec {
    // "--move".
    QLatin1StringView name;
    // 'q' for "-q"; 0 for none.
    char shortName = 0;
    // The value's name in the help ("DOSSIER"); empty for a switch.
    QString value;
    // What a missing value is called in the error ("un dossier").
    QString valueNoun;
    QString help;
    // Records the option, and its value, on the line; the error when the
    // value cannot be used.
    QString (*apply)(CommandLine &line, const QByteArray &value);
};

// One command: its name and operand, what it does, and its options.
struct CommandSpec {
    QLatin1StringView name;
    CommandLine::Command command;
    // The operand's name in the help ("BASE").
    QLatin1StringView operand;
    // Said when the operand is missing.
    QString missingOperand;
    // Paragraphs of the help before and after the options.
    QString description;
    QString notes;
    QList<OptionSpec> options;
};

// The commands taken by the program, in the order of the help.
const QList<CommandSpec> &CommandSpecs();
