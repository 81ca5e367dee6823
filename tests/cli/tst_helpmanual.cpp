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
    }
};

QTEST_GUILESS_MAIN(TestHelpManual)
#include "tst_helpmanual.moc"
