/*
 * Builds the help text from the command table and the exit status list, so a new option appears
 * here without a change. The usage lines of the commands come first, then each command's
 * description, options and notes, then the journal and exit status paragraphs. All the running
 * text goes through one wrapping function.
 */
#include "app/cli/CommandLine.h"
#include "app/cli/CommandTable.h"
#include "app/cli/ExitStatus.h"

#include <QStringList>

namespace {

constexpr qsizetype kWidth = 80;
// Column where an option's help starts, counted from 0.
constexpr qsizetype kOptionColumn = 21;
const QString Program = QStringLiteral("ostrivanel-purge");

// text broken at its plain blanks (never at a no-break space) into lines of
// at most kWidth characters, the first after first, the others after rest.
QString wrapped(const QString &text, const QString &first, const QString &rest)
{
    QString result;
    QString line = first;
    // True while the line holds no word yet, only its prefix; the first word then follows the
    // prefix without an added blank.
    bool lineEmpty = true;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word. A word too long for any line is kept whole and
        // overflows.
        if (!lineEmpty && line.size() + 1 + word.size() > kWidth) {
            result += line + u'\n';
            line = rest;
            lineEmpty = true;
        }
        line += (lineEmpty ? QString() : QStringLiteral(" ")) + word;
        lineEmpty = false;
    }
    return result + line + u'\n';
}

// Gives for example "--move DOSSIER", with ", -q" added when the short name is 'q'.
QString optionName(const OptionSpec &option)
{
    QString name = option.name;
    if (!option.value.isEmpty())
        name += u' ' + option.value;
    if (option.shortName != 0)
        name += QStringLiteral(", -") + QChar::fromLatin1(option.shortName);
    return name;
}

QString synopsis(const CommandSpec &command)
{
    QStringList words = {command.name, command.operand};
    for (const OptionSpec &option : command.options)
        words.append(u'[' + QString(option.name) +
                     (option.value.isEmpty() ? QString() : u' ' + option.value) + u']');
    // The blanks inside a bracket hold it together on one line.
    for (QString &word : words)
        word.replace(u' ', QChar(0x2060));
    // The joiner replaces each blank one for one, so the widths are still counted right, and it is
    // turned back afterwards. Continuation lines are indented by 19: two blanks, the 16 characters
    // of the name and one blank.
    QString text = wrapped(words.join(u' '), QStringLiteral("  ") + Program + u' ',
                           QString(Program.size() + 3, u' '));
    return text.replace(QChar(0x2060), u' ');
}

QString optionLines(const OptionSpec &option)
{
    QString name = QStringLiteral("  ") + optionName(option);
    // The name includes its two leading blanks. With 19 characters it is padded to 21 and two
    // blanks remain before the help; with 20 it takes a line of its own.
    if (name.size() + 1 >= kOptionColumn) {
        name += u'\n';
        return name +
               wrapped(option.help, QString(kOptionColumn, u' '), QString(kOptionColumn, u' '));
    }
    return wrapped(option.help, name.leftJustified(kOptionColumn, u' '),
                   QString(kOptionColumn, u' '));
}

} // namespace

QString HelpText()
{
    QString help = QStringLiteral("Usage\u00a0:\n");
    help += QStringLiteral("  %1                     ouvre l'assistant\n").arg(Program);
    for (const CommandSpec &command : CommandSpecs())
        help += synopsis(command);
    help += QStringLiteral("  %1 --help | --version\n").arg(Program);
    for (const CommandSpec &command : CommandSpecs()) {
        help += u'\n' + wrapped(command.description,
                                QString(command.name) + QStringLiteral("\u00a0: "), {});
        for (const OptionSpec &option : command.options)
            help += optionLines(option);
        if (!command.notes.isEmpty())
            help += wrapped(command.notes, {}, {});
    }
    help += u'\n' +
            wrapped(QStringLiteral("chaque purge qui supprime ou déplace des fichiers, et chaque "
                                   "restauration, écrit un journal CSV dans "
                                   "$XDG_STATE_HOME/ostrivanel-purge/journal/ "
                                   "(~/.local/state/ostrivanel-purge/journal/ par défaut)\u00a0; "
                                   "en cas de déplacement, une copie est écrite à la racine du "
                                   "dossier de sauvegarde."),
                    QStringLiteral("Journal\u00a0: "), {});
    QStringList statuses;
    for (const ExitStatusMeaning &status : ExitStatusMeanings())
        statuses.append(status.code + u' ' + status.meaning);
    help += u'\n' + wrapped(statuses.join(QStringLiteral(", ")) + u'.',
                            QStringLiteral("Code de retour\u00a0: "), {});
    return help;
}
