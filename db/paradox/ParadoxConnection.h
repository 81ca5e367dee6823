#pragma once

#include "db/Connection.h"
#include "db/paradox/SqliteDatabase.h"
#include "db/paradox/TableFileRead.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

class TableCopy;
struct stat;

// The Paradox tables of one folder, read with pxlib and copied into a private
// in-memory SQLite database on first use; a table is copied again when its
// file changes. Table files are only ever opened for reading. Each copy is a
// table of its own behind a view named as the Paradox table, so a copy can be
// replaced while an open query still reads the former one.
//
// A table is used only whole: read when its file has been at rest for a
// moment, its header agreeing with the file's size and the blocks read, and
// the file the same after the reading. A table file that another program is
// writing is read again until then, for at most the settle bound in all; a
// table that never comes to rest raises EDatabaseError saying that it is
// being modified by another workstation, never that it is damaged.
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
    // changing: kTableSettleBound, or as many milliseconds as the environment
    // variable OSTRIVANEL_TABLE_WAIT_MS says, unless a test changes it.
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
    // with no stamp). The values count once a reading of the file that no
    // change disturbed ends; a reading the file's change spoilt is followed
    // by restart.
    std::optional<QByteArray> scanColumn(const QString &table, const QString &field,
                                         const std::function<void(const QString &)> &visit,
                                         const std::function<void()> &restart) override;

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
    // The table file at path read at rest (see ReadTableFileAtRest), within
    // what is left of the settle bound for the table name.
    TableFileRead readAtRest(const QString &name, const QByteArray &path,
                             const std::function<TableFileVerdict(int, const struct stat &)> &read);
    LoadedTable &freshTable(const QString &name, bool *reloaded = nullptr);
    // The copy becomes what queries of the table read.
    void keep(const QString &key, LoadedTable table, TableCopy &copy);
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
    // When a table was last given up on as being modified, by table key.
    std::map<QString, std::chrono::steady_clock::time_point> m_gaveUpAt;
    QStringList m_tablesToDrop;
    QStringList m_tablesRead;
    bool m_denied = false;
    int m_nextId = 1;
};

// The connection of the Paradox driver over the folder named by the alias's PATH.
std::unique_ptr<Connection> OpenParadoxConnection(const QString &folder);
