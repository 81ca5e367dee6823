#include "db/paradox/ParadoxTableDump.h"

#include "db/DatabaseError.h"
#include "db/paradox/ParadoxReader.h"
#include "db/paradox/Pxlib.h"

#include <QFile>
#include <QLocale>

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

// A line of one empty field is written as an empty quoted field: CSV readers
// skip blank lines, which would drop the record.
QByteArray csvLine(const QStringList &fields)
{
    if (fields.size() == 1 && fields.first().isEmpty())
        return QByteArrayLiteral("\"\"\n");
    return fields.join(u',').toUtf8() + '\n';
}

QString valueText(const ParadoxColumn &column, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (column.type) {
    case pxfLogical:
        return value.toLongLong() != 0 ? QStringLiteral("true") : QStringLiteral("false");
    case pxfNumber:
    case pxfCurrency:
        // The shortest text that reads back as the same double.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

void printError(FILE *errors, const QString &message)
{
    std::fputs((message + u'\n').toUtf8().constData(), errors);
    std::fflush(errors);
}

} // namespace

bool WriteParadoxTableCsv(const ParadoxTableData &table, QIODevice &output, QStringList *skipped)
{
    QList<qsizetype> read;
    QStringList header;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ParadoxColumn &column = table.columns[i];
        if (column.kind == ParadoxColumn::Kind::Unsupported) {
            skipped->append(column.name);
            continue;
        }
        read.append(i);
        header.append(csvField(column.name));
    }
    QByteArray text = csvLine(header);
    for (const QVariantList &row : table.rows) {
        QStringList line;
        line.reserve(read.size());
        for (const qsizetype i : read)
            line.append(csvField(valueText(table.columns[i], row.value(i))));
        text += csvLine(line);
        // Written as it goes, so a large table needs no second copy in memory.
        if (text.size() >= 65536) {
            if (output.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    return output.write(text) == text.size();
}

int RunDumpTableCommand(const QStringList &arguments, FILE *output, FILE *errors)
{
    if (arguments.size() != 1) {
        printError(errors, QStringLiteral("Utilisation : ostrivanel-purge dump-table FICHIER.db"));
        return 1;
    }
    const QString path = arguments.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(errors, QStringLiteral("Table introuvable : %1").arg(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        printError(errors, QStringLiteral("Lecture impossible : %1").arg(path));
        return 1;
    }
    file.close();

    ParadoxTableData table;
    try {
        // Every decimal as the table holds it, never through binary floating point.
        table = ReadParadoxTable(bytes, path, BcdDecimals::Declared);
    } catch (const EDatabaseError &error) {
        printError(errors, error.message());
        return 1;
    }
    QFile out;
    if (!out.open(output, QIODevice::WriteOnly)) {
        printError(errors, QStringLiteral("Écriture impossible sur la sortie standard"));
        return 1;
    }
    QStringList skipped;
    const bool written = WriteParadoxTableCsv(table, out, &skipped) && out.flush();
    if (!skipped.isEmpty())
        printError(errors, QStringLiteral("Champs non lus (type non pris en charge) : %1")
                               .arg(skipped.join(QLatin1String(", "))));
    if (!written || std::fflush(output) != 0 || std::ferror(output)) {
        printError(errors, QStringLiteral("Écriture impossible sur la sortie standard"));
        return 1;
    }
    return 0;
}
