#pragma once

#include "db/Connection.h"
#include "db/paradox/SqliteDatabase.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <map>
#include <optional>

struct ParadoxTableData;
struct stat;

// The Paradox tables of one folder, read with pxlib and copied into a private
// in-memory SQLite database on first use; a table is copied again when its
// file changes. Table files are only ever opened for reading. Each copy is a
// table of its own behind a view named as the Paradox table, so a copy can be
// replaced while an open query still reads the former one.
//
// A table file that another program is writing may read as damaged: such a
// table is read again once it has been at rest for a moment, for at most the
// settle bound in all; a table that never comes to rest raises EDatabaseError
// saying that it is being modified by another workstation.
class ParadoxConnection : public Connection {
public:
    struct Options {
        // Whether the folder is on a network file system; by default the
        // file system is asked (statfs) when the connection opens.
        std::optional<bool> networkFileSystem;
    };

    // Raises EDatabaseError when the folder does not exist.
    explicit ParadoxConnection(const QByteArray &folder);
    ParadoxConnection(const QByteArray &folder, const Options &options);
    ~ParadoxConnection() override;

    // How long every Paradox connection waits for a table that keeps
    // changing: kTableSettleBound unless a test shortens it.
    static std::chrono::milliseconds settleBound();
    static void setSettleBound(std::chrono::milliseconds bound);

    std::unique_ptr<ResultSet> execute(const QString &sql, const QueryParams &params) override;
    void checkTable(const QString &table) override;
    bool locate(const QString &table, const QString &field, const QString &value,
                bool caseInsensitive) override;
    // The table file's identity, size and times. On a network file system
    // they come from a freshly opened descriptor, asked of the server, so
    // that attributes the client keeps cannot answer for the file.
    std::optional<QByteArray> tableStamp(const QString &table) override;
    // True on a network file system.
    bool stampsCostRoundTrip() const override { return m_networkFileSystem; }
    // A text field is read straight from the table file, without a copy;
    // other fields, and files the scan leaves alone, through the copy (then
    // with no stamp). visit sees the values of one reading of the file, one
    // that no change disturbed.
    std::optional<QByteArray>
    scanColumn(const QString &table, const QString &field,
               const std::function<void(const QString &)> &visit) override;

private:
    struct FileStamp {
        qint64 size = 0;
        qint64 device = 0;
        qint64 inode = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        qint64 changedSeconds = 0;
        qint64 changedNanoseconds = 0;
        bool operator==(const FileStamp &) const = default;
    };

    struct LoadedTable {
        int id = 0;
        QString sqlName;  // the view that queries read
        QString dataName; // the table that holds this copy
        QByteArray path;
        FileStamp stamp;
        QStringList columns;
        QStringList unsupportedColumns;
        std::map<int, QString> lookups; // column index -> lookup table
    };

    // The file name of a table ("" for a name that is no table's), and its
    // file in the folder, whatever the case of its name there.
    static QByteArray tableFileName(const QString &name);
    QByteArray tableFile(const QString &name) const;
    std::optional<FileStamp> stampOf(const QByteArray &path) const;
    static FileStamp stampFromInfo(const struct stat &info);
    static QByteArray stampToken(const QByteArray &path, const FileStamp &stamp);
    LoadedTable &freshTable(const QString &name, bool *reloaded = nullptr);
    void store(const QString &key, const QString &name, const QByteArray &path,
               const FileStamp &stamp, const ParadoxTableData &data);
    // Removes the view at once; the tables go as soon as no open query reads them.
    void dropCopy(const LoadedTable &table);
    void dropUnusedCopies();
    QString keyOfRead(const QString &name) const;
    QString lookupTable(LoadedTable &table, int column);
    [[noreturn]] void raiseMissingField(const QString &field) const;

    static int authorize(void *self, int action, const char *first, const char *second,
                         const char *database, const char *trigger);

    QByteArray m_folder;
    bool m_networkFileSystem = false;
    SqliteDatabase m_db;
    std::map<QString, LoadedTable> m_tables; // by name, ASCII letters lower-cased as SQLite does
    std::map<QString, QString> m_keyByDataName;
    std::map<QString, QByteArray> m_stampedFiles; // by table name as asked
    QStringList m_tablesToDrop;
    QStringList m_tablesRead;
    bool m_denied = false;
    int m_nextId = 1;
};

// The connection of the Paradox driver over the folder named by the alias's PATH.
std::unique_ptr<Connection> OpenParadoxConnection(const QString &folder);
