/*
 * Turns journal entries into CSV lines and splits CSV text back into raw fields. Writing makes
 * seven byte fields from an entry, quotes those that need it, joins them with commas and ends the
 * line with LF. Reading scans byte by byte, inside or outside quotes, from a position the caller
 * holds, so repeated calls walk a text record by record. What the fields mean is left to the
 * caller.
 */
#include "purge/journal/JournalCsv.h"

#include "common/PathText.h"

namespace {

const QByteArray Header = QByteArrayLiteral("time,phase,action,source,destination,size,modified");

QByteArray csvField(const QByteArray &field)
{
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    // Inner quotes are doubled before the outer pair goes on: a"b,c becomes "a""b,c".
    QByteArray quoted = field;
    quoted.replace('"', QByteArrayLiteral("\"\""));
    return '"' + quoted + '"';
}

QByteArray timeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // The fixed offset makes Qt print it, as in 14:00:00.000+02:00; a plain local time would be
    // written without one.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
}

} // namespace

QByteArray JournalHeader()
{
    return Header;
}

QByteArray JournalLine(const JournalEntry &entry)
{
    // The reason of a kept file is a text of ours, not a path.
    const QByteArray destination = JournalAction::DestinationIsText(entry.action)
                                       ? entry.destination
                                       : PathText(entry.destination).toUtf8();
    // The order must match Header and the indexes by which the reader picks fields. An unknown
    // size is written empty, not as -1.
    const QList<QByteArray> fields = {
        timeText(entry.time),
        entry.phase.toUtf8(),
        entry.action.toUtf8(),
        PathText(entry.source).toUtf8(),
        destination,
        entry.size < 0 ? QByteArray() : QByteArray::number(entry.size),
        timeText(entry.modified),
    };
    QList<QByteArray> quoted;
    for (const QByteArray &field : fields)
        quoted.append(csvField(field));
    return quoted.join(',') + '\n';
}

bool ReadCsvRecord(const QByteArray &text, qsizetype &pos, QList<QByteArray> &fields)
{
    fields.clear();
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (quoted) {
            if (c == '"') {
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    field += '"';
                    pos += 2;
                    continue;
                }
                quoted = false;
                ++pos;
                // Text after a closing quote means the quotes do not pair up,
                // as when a cut line's open quote swallows the next line.
                if (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r')
                    return false;
                continue;
            }
            field += c;
            ++pos;
            continue;
        }
        // A quote opens a quoted field only at its very start; in ab"c it is an ordinary
        // character.
        if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            ++pos;
            continue;
        }
        if (c == ',') {
            fields.append(field);
            field.clear();
            wasQuoted = false;
            ++pos;
            continue;
        }
        if (c == '\n' || c == '\r') {
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
            fields.append(field);
            return true;
        }
        field += c;
        ++pos;
    }
    // The text ended inside quotes: pos is then at the end of text and fields lacks the unfinished
    // field.
    if (quoted)
        return false;
    // A last record without a line end still counts.
    fields.append(field);
    return true;
}
