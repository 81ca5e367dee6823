#pragma once

#include "common/FolderListing.h"
#include "purge/CandidateBatch.h"
#include "purge/PurgeOptions.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class FileDisposal;
class MassDisposalGuard;
class PurgeProgress;
class Query;
class ReferenceLookup;
class ReferenceSetLookup;
class Table;
class WalkExaminer;
enum class ReferenceKey;

// How a walk finds out whether a record names a file.
enum class LookupStrategy {
    // One pass over the table's key column per run, then a set lookup per
    // file; files found in no row are disposed of only once the live database
    // confirms them, a batch at a time.
    ReferenceSets,
    // One database request per file (Locate, or a LIKE query): slow on a big
    // base; kept to check the sets against and to time them.
    Literal,
};

// What a walk would do, counted without disposing of anything.
struct WalkForecast {
    int examined = 0;
    int unreferenced = 0;
};

// The two walks over the document folders, for one run. Each examines files,
// raises the gauge and pumps messages once per file, and hands every file that
// no record names to the run's disposal. Before it disposes of anything, a
// walk counts what would go; when that is most of the folder, it asks the
// guard first. Database errors are not caught: they end the run.
class PurgeWalks {
public:
    // disposal must outlive the walks.
    PurgeWalks(Table &table, Query &query, PurgeOptions options, PurgeProgress &progress,
               MassDisposalGuard &guard, FileDisposal &disposal,
               LookupStrategy strategy = LookupStrategy::ReferenceSets);
    ~PurgeWalks();
    PurgeWalks(const PurgeWalks &) = delete;
    PurgeWalks &operator=(const PurgeWalks &) = delete;

    void setBatchLimits(BatchLimits limits) { m_limits = limits; }

    // Reads, before any file goes, the keys of a table that a walk will look
    // files up in, so that a missing or unreadable table stops the run before
    // anything is disposed of. A table whose column cannot be read is asked
    // about one file, so that it raises its error now, or serves file by file.
    void prepareTable(const QString &tableName, const QString &keyField, bool byQuery);

    // Letters: the folder and every folder below it (a subfolder whose name
    // matches the pattern is walked twice), files matching the pattern looked
    // up in the table by their bare name. phase: the journal's name of the
    // phase the walk belongs to, written on each of its lines.
    int PurgeFolderByTable(const QByteArray &folder, const QByteArray &pattern,
                           const QString &tableName, const QString &keyField, const QString &phase);

    // Images and imported documents: only the files lying directly in the
    // folder, looked up by the file-name part of the table's key field.
    int PurgeFolderByQuery(const QByteArray &folder, const QByteArray &pattern,
                           const QString &tableName, const QString &keyField, const QString &phase);

    // The run's listings of folders: the count, the brake and the walk of a
    // folder share one.
    FolderListings &listings() { return m_listings; }

    // True once a walk ended because the run is to stop.
    bool stopped() const { return m_stopped; }
    // Files examined, each once, by the walks so far (a file met twice counts once).
    int examinedFiles() const { return m_examinedFiles; }

    // The same walks without disposing of anything, moving the gauge or
    // pumping: each file is counted once, and unreferenced, when given, is
    // told the path of each file that no record names now.
    using UnreferencedVisitor = std::function<void(const QByteArray &path)>;
    WalkForecast ForecastFolderByTable(const QByteArray &folder, const QByteArray &pattern,
                                       const QString &tableName, const QString &keyField,
                                       const UnreferencedVisitor &unreferenced = {});
    WalkForecast ForecastFolderByQuery(const QByteArray &folder, const QByteArray &pattern,
                                       const QString &tableName, const QString &keyField,
                                       const UnreferencedVisitor &unreferenced = {});

    // The files a walk will examine, each once, from the run's listings:
    // below folder as the letters walk goes (wholeTree), or lying directly in
    // it. folderCounted, when given, is told each folder's share.
    int CountFilesToExamine(const QByteArray &folder, const QByteArray &pattern, bool wholeTree,
                            const std::function<void(int)> &folderCounted = {});

private:
    class Counter;

    ReferenceSetLookup &setOf(const QString &tableName, const QString &keyField, ReferenceKey key);
    void countLetterFolder(const QByteArray &dir, const QByteArray &pattern, Counter &counter);
    void countFolder(const QByteArray &dir, const QByteArray &mask, Counter &counter);
    // Counts, asks the guard when most files would go, and tells the walk
    // what the counting could not finish. False when the walk is to end.
    bool mayGoOn(const QByteArray &dir, const std::function<void(Counter &)> &count,
                 ReferenceLookup &counting, WalkExaminer &examiner);
    bool walkLetterFolder(const QByteArray &folder, const QByteArray &pattern,
                          WalkExaminer &examiner);
    int ended(WalkExaminer &examiner);
    // Says on the status line and in the journal that a walk asks the
    // database about each file.
    void tellFileByFile(const QByteArray &dir, const QString &tableName, const QString &phase);

    Table &m_table;
    Query &m_query;
    PurgeOptions m_options;
    PurgeProgress &m_progress;
    MassDisposalGuard &m_guard;
    FileDisposal &m_disposal;
    LookupStrategy m_strategy;
    BatchLimits m_limits;
    // One set per table and way of naming, read once for the whole run.
    std::map<QString, std::unique_ptr<ReferenceSetLookup>> m_sets;
    FolderListings m_listings;
    bool m_stopped = false;
    int m_examinedFiles = 0;
};
