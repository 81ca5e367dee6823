#include "ProgramRun.h"
#include "TerminalRun.h"
#include "app/cli/TerminalProgress.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);

// The pieces of a terminal's output between carriage returns and line
// feeds, with the end-of-line clearing left out: what one line shows.
QStringList shownPieces(const QByteArray &output)
{
    QString text = QString::fromUtf8(output);
    text.remove(u"\033[K"_s);
    return text.split(QRegularExpression(u"[\r\n]"_s), Qt::SkipEmptyParts);
}

bool isProgress(const QString &piece)
{
    return piece.contains(u" examinés"_s) || piece.contains(u"Comptabilisation"_s) ||
           piece.contains(u" à examiner"_s) ||
           QRegularExpression(u"^(\\[[#-]+\\] )?[\\d\u202F\u00A0]+/[\\d\u202F\u00A0]+"_s)
               .match(piece)
               .hasMatch();
}

// Lines (between line feeds) that show the progress at some moment.
int progressLines(const QByteArray &output)
{
    int lines = 0;
    for (const QByteArray &line : output.split('\n')) {
        const QStringList pieces = shownPieces(line);
        if (std::any_of(pieces.cbegin(), pieces.cend(), isProgress))
            ++lines;
    }
    return lines;
}

// "Total : 18 fichiers examinés" gives 18.
int examinedTotal(const QString &err)
{
    const QRegularExpressionMatch match =
        QRegularExpression(u"Total\u00A0: ([\\d\u202F\u00A0]+) fichiers? examinés?"_s).match(err);
    if (!match.hasMatch())
        return -1;
    QString digits = match.captured(1);
    digits.remove(QRegularExpression(u"\\D"_s));
    return digits.toInt();
}

} // namespace

// The purge's progress at a real terminal, and its figures.
class TestTerminal : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;

    QProcessEnvironment environment() const { return ProgramEnvironment(m_root); }

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        const QString error = WriteDemoBase(m_base);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { m_temp.drop(); }

    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("plain") << u"images"_s << 6;
        QTest::newRow("accents") << u"déplacés à"_s << 10;
        QTest::newRow("combining accent") << u"de\u0301place\u0301s"_s << 8;
        QTest::newRow("grouped number") << u"20\u202F000"_s << 6;
    }
    void displayWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(TerminalProgress::displayWidth(text), width);
    }

    void barFitsTheTerminal_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("dryRun");
        QTest::newRow("80 columns") << 80 << false;
        QTest::newRow("40 columns") << 40 << false;
        QTest::newRow("24 columns") << 24 << false;
        QTest::newRow("40 columns, dry run") << 40 << true;
    }
    void barFitsTheTerminal()
    {
        QFETCH(int, columns);
        QFETCH(bool, dryRun);
        // The count the same run gives without a terminal.
        const ProgramRun piped =
            RunProgram(Program, {"purge", m_base, "--letters", "--images", "--docs", "--dry-run"},
                       environment(), m_root);
        QCOMPARE(piped.status, 0);
        const int toExamine = examinedTotal(piped.err);
        QVERIFY2(toExamine > 0, qPrintable(piped.err));

        QList<QByteArray> arguments{"purge", m_base, "--letters", "--images", "--docs"};
        arguments.append(dryRun ? "--dry-run" : "--yes");
        const TerminalRun run = RunAtTerminal(Program, arguments, environment(), m_root, columns);
        QCOMPARE(run.status, 0);
        const QStringList pieces = shownPieces(run.output);
        QStringList progress;
        for (const QString &piece : pieces) {
            if (isProgress(piece))
                progress.append(piece);
        }
        QVERIFY2(progress.size() >= 2, run.output.constData());
        for (const QString &piece : std::as_const(progress))
            QVERIFY2(TerminalProgress::displayWidth(piece) <= columns, qPrintable(piece));
        // Redrawn in place: one line of the terminal shows every state.
        QCOMPARE(progressLines(run.output), 1);
        // The counting shows what it found, not "0/0".
        QVERIFY2(!run.output.contains(" 0/0 "), run.output.constData());
        const QString counted = NumberFor(toExamine);
        QVERIFY2(std::any_of(progress.cbegin(), progress.cend(),
                             [&](const QString &piece) {
                                 return !piece.contains(u'/') &&
                                        piece.contains(counted + u" fichiers"_s);
                             }),
                 run.output.constData());
        // The bar ends at its maximum.
        QVERIFY2(progress.last().contains(counted + u'/' + counted), qPrintable(progress.last()));
        if (columns >= 80) {
            // A full bar, the phase and the figures.
            QVERIFY2(QRegularExpression(u"^\\[#{8,}\\] "_s).match(progress.last()).hasMatch(),
                     qPrintable(progress.last()));
            QVERIFY2(progress.last().contains(u"documents externes\u00A0: "_s),
                     qPrintable(progress.last()));
        }
    }

    void resizedTerminal()
    {
        // Narrowed while the program waits for the answer: what it draws next fits.
        const TerminalRun run =
            RunAtTerminal(Program, {"purge", m_base, "--letters", "--images", "--docs"},
                          environment(), m_root, 100, {{"(o/N)", 36, "o\n"}});
        QCOMPARE(run.status, 0);
        const qsizetype answered = run.output.indexOf("(o/N)");
        QVERIFY(answered > 0);
        int drawn = 0;
        for (const QString &piece : shownPieces(run.output.mid(answered + 5))) {
            if (!isProgress(piece))
                continue;
            ++drawn;
            QVERIFY2(TerminalProgress::displayWidth(piece) <= 36, qPrintable(piece));
        }
        QVERIFY2(drawn >= 2, run.output.constData());
    }

    void brakeAsksAtATerminal_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("purged");
        QTest::newRow("oui") << "oui\n"_ba << 0 << true;
        QTest::newRow("y") << "y\n"_ba << 0 << true;
        QTest::newRow("n") << "n\n"_ba << 3 << false;
        QTest::newRow("Enter") << "\r"_ba << 3 << false;
    }
    void brakeAsksAtATerminal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, purged);
        // An images table that names none of 300 images.
        const QByteArray base = m_root + "/Vide";
        BaseSpec spec;
        for (int i = 0; i < 300; ++i)
            spec.files.append("Images/IMG" + QByteArray::number(i) + ".JPG");
        const QString error = WriteBase(base, spec);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const TerminalRun run =
            RunAtTerminal(Program, {"purge", base, "--images"}, environment(), m_root, 80,
                          {{"Voulez-vous continuer ? (o/N) ", 0, "o\n"},
                           {"Voulez-vous vraiment les supprimer\u00A0? (o/N) "_ba, 0, answer}});
        QCOMPARE(run.status, status);
        const QString output = QString::fromUtf8(run.output);
        QVERIFY2(output.contains(u"Attention\u00A0! 300 des 300 fichiers du dossier «\u00A0"_s),
                 run.output.constData());
        QCOMPARE(output.count(u"(o/N)"_s), 2);
        QCOMPARE(ListTree(base + "/Images").size(), purged ? 0 : 300);
        // Asked or kept whole, every file was looked at: the bar ends full.
        QStringList progress;
        for (const QString &piece : shownPieces(run.output)) {
            if (isProgress(piece))
                progress.append(piece);
        }
        QVERIFY2(!progress.isEmpty() && progress.last().contains(u"300/300 examinés"_s),
                 run.output.constData());
        // Only what the counting found stands above the question.
        QVERIFY2(!output.contains(u"fichiers\u00A0: 0 fichier"_s), run.output.constData());
        if (!purged)
            QVERIFY2(output.contains(u"ostrivanel-purge: Dossier non purgé."_s),
                     run.output.constData());
    }

    // Enter alone answers the confirmation with its default, No.
    void enterDeclinesTheConfirmation()
    {
        const int before = int(ListTree(m_base).size());
        const TerminalRun run =
            RunAtTerminal(Program, {"purge", m_base, "--letters", "--images", "--docs"},
                          environment(), m_root, 80, {{"(o/N) ", 0, "\r"}});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.output.contains("Voulez-vous continuer ? (o/N) "), run.output.constData());
        QVERIFY2(run.output.contains("ostrivanel-purge: Purge annulée."), run.output.constData());
        QCOMPARE(QString::fromUtf8(run.output).count(u"(o/N)"_s), 1);
        QCOMPARE(int(ListTree(m_base).size()), before);
    }

    // Every line the program writes on standard error begins with its name,
    // but for the redrawn progress bar; also the driver's and the journal's.
    void everyMessageNamesTheProgram_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("purge") << QList<QByteArray>{"--letters", "--images", "--docs", "--yes"}
                               << 0;
        QTest::newRow("dry run") << QList<QByteArray>{"--letters", "--images", "--docs",
                                                      "--dry-run"}
                                 << 0;
        QTest::newRow("move") << QList<QByteArray>{"--images", "--move", "Sauvegarde", "--yes"}
                              << 0;
        QTest::newRow("nothing chosen") << QList<QByteArray>{"--yes"} << 2;
    }
    void everyMessageNamesTheProgram()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(int, status);
        const QString error = WriteDemoBase(m_base + "-copie");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray out = m_root + "/out.txt";
        const TerminalRun run =
            RunAtTerminal(Program, QList<QByteArray>{"purge", m_base} + arguments, environment(),
                          m_root, 80, {}, out);
        QCOMPARE(run.status, status);
        int messages = 0;
        for (QByteArray line : run.output.split('\n')) {
            // What stays on the line after the last redraw of the bar.
            const qsizetype cleared = line.lastIndexOf("\033[K");
            if (cleared >= 0)
                line = line.mid(cleared + 3);
            line.replace('\r', QByteArray());
            if (line.isEmpty())
                continue;
            ++messages;
            QVERIFY2(line.startsWith("ostrivanel-purge: "), line.constData());
        }
        QVERIFY2(messages >= 1, run.output.constData());

        // Without a terminal: a line per phase and the totals, each named too.
        const ProgramRun piped =
            RunProgram(Program, QList<QByteArray>{"purge", m_base + "-copie"} + arguments,
                       environment(), m_root);
        QVERIFY(!piped.err.isEmpty());
        for (const QString &line : piped.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(u"ostrivanel-purge: "_s), qPrintable(piped.err));
    }

    // --quiet leaves out the progress, not the journal a restore will need.
    void quietKeepsTheJournal()
    {
        const TerminalRun run = RunAtTerminal(
            Program, {"purge", m_base, "--images", "--move", "Sauvegarde", "--yes", "--quiet"},
            environment(), m_root, 80);
        QCOMPARE(run.status, 0);
        const QString output = QString::fromUtf8(run.output);
        QVERIFY2(!output.contains(u" examinés"_s), run.output.constData());
        const QRegularExpressionMatch journal =
            QRegularExpression(u"^ostrivanel-purge: Journal\u00A0: (\\S+\\.csv)\r?$"_s,
                               QRegularExpression::MultilineOption)
                .match(output);
        QVERIFY2(journal.hasMatch(), run.output.constData());
        QVERIFY2(QFile::exists(journal.captured(1)), qPrintable(journal.captured(1)));
        // That journal puts the images back.
        const ProgramRun restored = RunProgram(
            Program, {"restore", QFile::encodeName(journal.captured(1))}, environment(), m_root);
        QCOMPARE(restored.status, 0);
        QVERIFY2(QFile::exists(QFile::decodeName(m_base + "/Images/IMG3.JPG")),
                 qPrintable(restored.err));
    }

    void dryRunAndRunExamineAlike()
    {
        const QList<QByteArray> arguments{"purge", m_base, "--letters", "--images", "--docs"};
        const ProgramRun dry =
            RunProgram(Program, arguments + QList<QByteArray>{"--dry-run"}, environment(), m_root);
        QCOMPARE(dry.status, 0);
        const ProgramRun real =
            RunProgram(Program, arguments + QList<QByteArray>{"--yes"}, environment(), m_root);
        QCOMPARE(real.status, 0);
        QVERIFY2(examinedTotal(dry.err) > 0, qPrintable(dry.err));
        QCOMPARE(examinedTotal(real.err), examinedTotal(dry.err));
        // The space the dry run says would be freed is the space the run frees.
        const QStringList dryLines = dry.out.trimmed().split(u'\n');
        const QStringList realLines = real.out.trimmed().split(u'\n');
        QCOMPARE(dryLines.size(), 2);
        QCOMPARE(realLines.size(), 2);
        QVERIFY2(dryLines[1].startsWith(u"Espace qui serait libéré\u00A0: "_s),
                 qPrintable(dry.out));
        QVERIFY2(realLines[1].startsWith(u"Espace libéré\u00A0: "_s), qPrintable(real.out));
        QCOMPARE(dryLines[1].mid(dryLines[1].indexOf(u':')),
                 realLines[1].mid(realLines[1].indexOf(u':')));
        // Each file once, though the walk meets the letters below Lot twice;
        // x.doc is outside the pattern, .Archives hidden, Images/Old not walked.
        QCOMPARE(examinedTotal(dry.err), int(DemoBaseSpec().files.size()) - 3);
    }

private:
    static QString NumberFor(int number) { return QLocale(QLocale::French).toString(number); }
};

QTEST_GUILESS_MAIN(TestTerminal)
#include "tst_terminal.moc"
