#pragma once

#include <QByteArray>
#include <QString>

class PurgeProgress;
class PurgeSettings;
class Query;
class ReferenceLookup;
class Table;

// How a walk finds out whether a record names a file.
enum class LookupStrategy {
    // One pass over the table's key column per walk, then a set lookup per
    // file; a file found in no row is disposed of only once the live
    // database confirms it.
    ReferenceSets,
    // One database request per file (Locate, or a LIKE query): slow on a big
    // base; kept to check the sets against and to time them.
    Literal,
};

// The two walks over the document folders. Each examines files, raises the
// gauge and pumps messages once per file, and disposes of every file that no
// record names. Database errors are not caught: they end the run.
class PurgeWalks {
public:
    PurgeWalks(Table &table, Query &query, const PurgeSettings &settings, PurgeProgress &progress,
               LookupStrategy strategy = LookupStrategy::ReferenceSets);

    // Letters: the folder and every folder below it (a subfolder whose name
    // matches the pattern is walked twice), files matching the pattern looked
    // up in the table by their bare name.
    int PurgeFolderByTable(const QByteArray &folder, const QByteArray &pattern,
                           const QString &tableName, const QString &keyField);

    // Images and imported documents: only the files lying directly in the
    // folder, looked up by the file-name part of the table's key field.
    int PurgeFolderByQuery(const QByteArray &folder, const QByteArray &pattern,
                           const QString &tableName, const QString &keyField);

private:
    int walkLetterFolder(const QByteArray &folder, const QByteArray &pattern,
                         ReferenceLookup &lookup);
    bool examine(const QByteArray &folder, const QByteArray &name, ReferenceLookup &lookup);

    Table &m_table;
    Query &m_query;
    const PurgeSettings &m_settings;
    PurgeProgress &m_progress;
    LookupStrategy m_strategy;
};
