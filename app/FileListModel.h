#pragma once

#include "purge/journal/JournalEntry.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The files that a dry run says would go, one row each: folder (below the
// base folder), name, size and date. Rows come in chunks as the run finds
// them; the sort role gives sizes and dates as numbers.
class FileListModel : public QAbstractTableModel {
public:
    enum Column { FolderColumn, NameColumn, SizeColumn, DateColumn, ColumnCount };
    // The file's absolute path, by its bytes.
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int SortRole = Qt::UserRole + 2;

    struct Row {
        QString folder;
        QString name;
        // The name as sorting compares it, made once.
        QString nameKey;
        qint64 size = -1;
        QDateTime modified;
        QByteArray path;
    };

    explicit FileListModel(QByteArray baseFolder, QObject *parent = nullptr);

    // Appends the lines' files that would go; other lines are left out.
    void append(const QList<JournalEntry> &entries);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QByteArray m_baseFolder;
    QList<Row> m_rows;
};
