/*
 * Splits the configuration text into lines, finds nodes and fields by rescanning those lines,
 * edits values in place and joins the lines again to save. Each line keeps its own break, so
 * untouched lines are written back byte for byte. ReadNode and ModifyNode both locate fields
 * through fieldLines, so the position of a field in the list read is its position in the list
 * given back. Edits stay in memory until Save.
 */
#include "db/engine/ConfigStore.h"

#include "common/AtomicFile.h"
#include "common/FileSystem.h"
#include "db/DatabaseError.h"

#include <QFile>
#include <optional>
#include <utility>

namespace {

QString displayPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// The node path of a header line, or nothing for any other line.
std::optional<QString> headerOf(const QByteArray &text)
{
    // Blanks around the brackets and just inside them are dropped. "[]" is still a header, with an
    // empty path.
    const QByteArray line = text.trimmed();
    if (line.size() < 2 || !line.startsWith('[') || !line.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
}

// Position of the "=" of a field line, or -1 for any other line.
qsizetype equalsOf(const QByteArray &text)
{
    // The trimmed copy only serves to classify the line; the position returned counts in the
    // untrimmed text, which ModifyNode cuts.
    const QByteArray line = text.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.startsWith('['))
        return -1;
    // The first "=" separates, so "A=b=c" is option "A" with value "b=c".
    const qsizetype equals = text.indexOf('=');
    if (equals < 0 || text.left(equals).trimmed().isEmpty())
        return -1;
    return equals;
}

// Needs a line that equalsOf accepts; the callers take theirs from fieldLines, which guarantees
// it.
ConfigField fieldOf(const QByteArray &text)
{
    const qsizetype equals = equalsOf(text);
    return {QString::fromUtf8(text.left(equals)).trimmed(),
            QString::fromUtf8(text.mid(equals + 1)).trimmed()};
}

// Accepts only a value that reads back unchanged: fieldOf trims both ends, and a line break would
// split the value in two at the next load. An empty value passes.
bool storable(const QString &value)
{
    if (value != value.trimmed())
        return false;
    for (const QChar c : value) {
        if (c == u'\n' || c == u'\r' || c == u'\0')
            return false;
    }
    return true;
}

} // namespace

ConfigStore::ConfigStore(QByteArray path, const QByteArray &content) : m_path(std::move(path))
{
    // "A=1\r\nB=2" becomes "A=1" with break "\r\n", then "B=2" with an empty break. Empty content
    // gives no lines, and a final line break adds no empty line after it.
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype newline = content.indexOf('\n', pos);
        Line line;
        if (newline < 0) {
            line.text = content.mid(pos);
            pos = content.size();
        } else {
            line.text = content.mid(pos, newline - pos);
            line.lineBreak = QByteArrayLiteral("\n");
            pos = newline + 1;
        }
        // The "\r" moves to the break so that a new value written at the end of the text lands
        // before it.
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.lineBreak.prepend('\r');
        }
        m_lines.append(line);
    }
}

QByteArray ConfigStore::StockDefaults()
{
    return QByteArrayLiteral("[\\SYSTEM\\INIT\\]\n"
                             "LOCAL SHARE=FALSE\n"
                             "MAXFILEHANDLES=48\n"
                             "LANGDRIVER=DBWINUS0\n"
                             "\n"
                             "[\\DRIVERS\\PARADOX\\INIT\\]\n"
                             "LANGDRIVER=ascii\n"
                             "\n"
                             "[\\DRIVERS\\MSSQL\\INIT\\]\n"
                             "ODBC DRIVER=FreeTDS\n");
}

ConfigStore ConfigStore::Load(const QByteArray &path)
{
    const std::optional<QByteArray> content = ReadWholeFile(path);
    if (!content)
        throw EDatabaseError(QStringLiteral("Impossible de lire la configuration du moteur %1")
                                 .arg(displayPath(path)));
    return ConfigStore(path, *content);
}

ConfigStore ConfigStore::LoadOrStock(const QByteArray &path)
{
    // Nothing marks the stock content as modified, so IsModified stays false although no file
    // exists. A file that is there but unreadable still raises, through Load.
    if (!FileExists(path))
        return ConfigStore(path, StockDefaults());
    return Load(path);
}

void ConfigStore::CreateIfMissing(const QByteArray &path)
{
    if (FileExists(path))
        return;
    // The order matters: an empty path is refused before a folder is derived from it, and the
    // folder must exist before the file is written.
    if (path.isEmpty() || !ForceDirectories(ExtractFilePath(path)) ||
        !WriteFileAtomically(path, StockDefaults()))
        throw EDatabaseError(QStringLiteral("Impossible de créer la configuration du moteur %1")
                                 .arg(displayPath(path)));
}

QStringList ConfigStore::NodePaths() const
{
    QStringList paths;
    for (const Line &line : m_lines) {
        if (const std::optional<QString> node = headerOf(line.text))
            paths.append(*node);
    }
    return paths;
}

// Fields above the first header belong to no node. The next header ends the search, so a later
// node with the same path is listed by NodePaths but its fields are not reached.
QList<qsizetype> ConfigStore::fieldLines(const QString &nodePath) const
{
    QList<qsizetype> indexes;
    bool inNode = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const std::optional<QString> node = headerOf(m_lines[i].text)) {
            if (inNode)
                break;
            inNode = node->compare(nodePath, Qt::CaseInsensitive) == 0;
        } else if (inNode && equalsOf(m_lines[i].text) >= 0) {
            indexes.append(i);
        }
    }
    return indexes;
}

QList<ConfigField> ConfigStore::ReadNode(const QString &nodePath) const
{
    QList<ConfigField> fields;
    for (const qsizetype index : fieldLines(nodePath))
        fields.append(fieldOf(m_lines[index].text));
    return fields;
}

void ConfigStore::ModifyNode(const QString &nodePath, const QList<ConfigField> &fields)
{
    const QList<qsizetype> indexes = fieldLines(nodePath);
    if (indexes.size() != fields.size())
        throw EDatabaseError(
            QStringLiteral("Le nœud %1 de la configuration du moteur a %2 options et non %3")
                .arg(nodePath)
                .arg(indexes.size())
                .arg(fields.size()));
    // Everything is checked before the second loop writes anything, so an exception leaves the
    // lines untouched. Fields match by position, and names must agree in letter case too, unlike
    // node paths.
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const ConfigField current = fieldOf(m_lines[indexes[i]].text);
        if (current.name != fields[i].name)
            throw EDatabaseError(
                QStringLiteral("Le nœud %1 de la configuration du moteur n'a pas d'option %2 à la "
                               "place %3")
                    .arg(nodePath, fields[i].name)
                    .arg(i + 1));
        if (!storable(fields[i].value))
            throw EDatabaseError(
                QStringLiteral("La valeur de l'option %1 du nœud %2 ne peut pas être enregistrée "
                               "dans la configuration du moteur (saut de ligne, ou blanc au début "
                               "ou à la fin)")
                    .arg(fields[i].name, nodePath));
    }
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        Line &line = m_lines[indexes[i]];
        // An equal value leaves the line's bytes and the modified flag alone.
        if (fieldOf(line.text).value == fields[i].value)
            continue;
        // Keep the line as written up to the value: name, "=" and the blanks after it.
        qsizetype valueStart = equalsOf(line.text) + 1;
        while (valueStart < line.text.size() &&
               (line.text[valueStart] == ' ' || line.text[valueStart] == '\t'))
            ++valueStart;
        // With "LANGDRIVER = ascii", valueStart moves from 12 to 13, and the new value "X" gives
        // "LANGDRIVER = X". Blanks after the old value go with it.
        line.text = line.text.left(valueStart) + fields[i].value.toUtf8();
        m_modified = true;
    }
}

void ConfigStore::Save()
{
    QByteArray content;
    for (const Line &line : m_lines)
        content += line.text + line.lineBreak;
    if (!WriteFileAtomically(m_path, content))
        throw EDatabaseError(
            QStringLiteral("Impossible d'enregistrer la configuration du moteur %1")
                .arg(displayPath(m_path)));
    // Reached only after a successful write; a failed one keeps both the edits and the flag, so
    // Save can be called again.
    m_modified = false;
}
