#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Options as they are written: --long, and -x alone.
QSet<QString> optionsIn(const QString &text)
{
    QSet<QString> options;
    static const QRegularExpression option(u"(?<![\\w.-])(--[a-z][a-z-]*|-[a-z])(?![\\w-])"_s);
    for (const QRegularExpressionMatch &match : option.globalMatch(text))
        options.insert(match.captured(1));
    return options;
}

// Commands as the synopsis gives them: "ostrivanel-purge purge", "ostrivanel-purge restore"…
QSet<QString> commandsIn(const QString &text)
{
    QSet<QString> commands;
    static const QRegularExpression command(u"^\\s*(?:\\.B\\s+)?ostrivanel-purge ([a-z][a-z-]*)"_s,
                                            QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : command.globalMatch(text))
        commands.insert(match.captured(1));
    return commands;
}

// The manual page's source as it reads: "\-" is a hyphen.
QString manualPageText()
{
    QFile page(QStringLiteral(OSTRIVANEL_MANUAL_PAGE));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(page.readAll());
    text.replace(u"\\-"_s, u"-"_s);
    return text;
}

// The README's part on the command line.
QString readmeCommandLine()
{
    QFile readme(QStringLiteral(OSTRIVANEL_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(u"## Command line"_s);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(u"\n## "_s, start + 1);
    return text.mid(start, end < 0 ? -1 : end - start);
}

// The exit statuses a text lists: "0", "1", …, "128+N", each followed by its meaning.
QStringList statusesIn(const QString &list)
{
    QStringList codes;
    static const QRegularExpression code(u"(?:^|[\\s,:])(\\d+(?:\\+N)?)\\s+\\p{L}"_s);
    for (const QRegularExpressionMatch &match : code.globalMatch(list))
        codes.append(match.captured(1));
    return codes;
}

// The paragraph of text that begins with heading, up to its first full stop
// at the end of a line or a blank line.
QString paragraphAfter(const QString &text, const QString &heading)
{
    const qsizetype start = text.indexOf(heading);
    if (start < 0)
        return {};
    const QString rest = text.mid(start + heading.size());
    static const QRegularExpression end(u"\\.\\s*\\n|\\n\\s*\\n"_s);
    const QRegularExpressionMatch match = end.match(rest);
    return match.hasMatch() ? rest.left(match.capturedStart()) : rest;
}

// The manual page's statuses: the tags of its "CODE DE RETOUR" section.
QStringList manualStatuses(const QString &manual)
{
    const qsizetype start = manual.indexOf(u".SH \"CODE DE RETOUR\""_s);
    const qsizetype end = manual.indexOf(u"\n.SH "_s, start + 1);
    const QString section = manual.mid(start, end - start);
    QStringList codes;
    static const QRegularExpression tag(u"^\\.BR?\\s+(\\d+\\+?)\\s*(N?)"_s,
                                        QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : tag.globalMatch(section))
        codes.append(match.captured(1) + match.captured(2));
    return codes;
}

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

} // namespace

// --help and the manual page tell of the same commands and options.
class TestHelpManual : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameCommandsAndOptions()
    {
        const QString manual = manualPageText();
        QVERIFY(!manual.isEmpty());
        const ProgramRun help =
            RunProgram(OSTRIVANEL_PROGRAM, {"--help"}, QProcessEnvironment::systemEnvironment(),
                       QFile::encodeName(QDir::tempPath()));
        QCOMPARE(help.status, 0);

        const QSet<QString> helpCommands = commandsIn(help.out);
        QVERIFY2(helpCommands.contains(u"purge"_s), qPrintable(help.out));
        QCOMPARE(sorted(commandsIn(manual)), sorted(helpCommands));

        const QSet<QString> helpOptions = optionsIn(help.out);
        QVERIFY2(helpOptions.contains(u"--dry-run"_s), qPrintable(help.out));
        QCOMPARE(sorted(optionsIn(manual)), sorted(helpOptions));

        const QString readme = readmeCommandLine();
        QVERIFY(!readme.isEmpty());
        QCOMPARE(sorted(commandsIn(readme)), sorted(helpCommands));
        QCOMPARE(sorted(optionsIn(readme)), sorted(helpOptions));
    }

    // The same exit statuses, in the same order, in the help, the manual page
    // and the README.
    void sameExitStatuses()
    {
        const ProgramRun help =
            RunProgram(OSTRIVANEL_PROGRAM, {"--help"}, QProcessEnvironment::systemEnvironment(),
                       QFile::encodeName(QDir::tempPath()));
        QCOMPARE(help.status, 0);
        const QStringList expected = {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"128+N"_s};
        QCOMPARE(statusesIn(paragraphAfter(help.out, u"Code de retour"_s)), expected);
        QCOMPARE(manualStatuses(manualPageText()), expected);
        QCOMPARE(statusesIn(paragraphAfter(readmeCommandLine(), u"Exit status:"_s)), expected);
    }
};

QTEST_GUILESS_MAIN(TestHelpManual)
#include "tst_helpmanual.moc"
