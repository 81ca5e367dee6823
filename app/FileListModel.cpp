/*
 * Turns journal entries into table rows and serves them to Qt views by column and role. append()
 * filters the entries and prepares the texts once, so data() has only size and date left to
 * format. Rows are added at the end and never moved, so existing row numbers stay valid.
 */
#include "app/FileListModel.h"

#include "common/FrenchText.h"
#include "common/PathText.h"

#include <QLocale>

FileListModel::FileListModel(QByteArray baseFolder, QObject *parent)
    : QAbstractTableModel(parent), m_baseFolder(std::move(baseFolder))
{
}

void FileListModel::append(const QList<JournalEntry> &entries)
{
    QList<Row> added;
    for (const JournalEntry &entry : entries) {
        if (entry.action != JournalAction::WouldDelete && entry.action != JournalAction::WouldMove)
            continue;
        QByteArray relative = entry.source;
        // With base folder "/data/", the source "/data/a/b.pdf" becomes "a/b.pdf": folder "a",
        // name "b.pdf". A source outside the base folder keeps its full path.
        if (relative.startsWith(m_baseFolder))
            relative = relative.mid(m_baseFolder.size());
        const qsizetype slash = relative.lastIndexOf('/');
        Row row;
        row.folder = slash < 0 ? QString() : PathText(relative.left(slash));
        // Without a slash lastIndexOf() gives -1, so mid(0) takes the whole text as the name.
        row.name = PathText(relative.mid(slash + 1));
        row.nameKey = row.name.toCaseFolded();
        row.size = entry.size;
        row.modified = entry.modified;
        row.path = entry.source;
        added.append(std::move(row));
    }
    // An empty chunk must stop here: its last row would come before its first, which
    // beginInsertRows() does not allow.
    if (added.isEmpty())
        return;
    // The last row is inclusive: 3 rows added to 10 are announced as 10 to 12, before the list
    // changes.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + added.size() - 1));
    m_rows.append(std::move(added));
    endInsertRows();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Answered in every column, so any cell of a row leads to its file.
    if (role == PathRole)
        return row.path;
    if (role == Qt::TextAlignmentRole)
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant();
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case FolderColumn:
        return row.folder;
    case NameColumn:
        return role == SortRole ? row.nameKey : row.name;
    case SizeColumn:
        if (role == SortRole)
            return row.size;
        // A negative size, the default of a Row, shows as blank, while the sort role above still
        // hands out the number.
        return row.size < 0 ? QString() : SizeText(row.size);
    case DateColumn:
        if (role == SortRole)
            return row.modified;
        return row.modified.isValid()
                   ? QLocale(QLocale::French)
                         .toString(row.modified, QStringLiteral("dd/MM/yyyy HH:mm"))
                   : QString();
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FolderColumn:
        return QStringLiteral("Dossier");
    case NameColumn:
        return QStringLiteral("Nom");
    case SizeColumn:
        return QStringLiteral("Taille");
    case DateColumn:
        return QStringLiteral("Date");
    default:
        return {};
    }
}
