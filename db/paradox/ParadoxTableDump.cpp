#include "db/paradox/ParadoxTableDump.h"

#include "db/paradox/ParadoxReader.h"
#include "db/paradox/Pxlib.h"

#include <QIODevice>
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
