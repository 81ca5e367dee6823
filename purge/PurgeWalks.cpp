#include "purge/PurgeWalks.h"

#include "common/Common.h"
#include "common/FileSearch.h"
#include "db/Query.h"
#include "db/Table.h"
#include "purge/MassDisposalBrake.h"
#include "purge/PurgeProgress.h"
#include "purge/WalkExaminer.h"
#include "purge/disposal/FileDisposal.h"
#include "purge/lookup/FileNameKey.h"
#include "purge/lookup/QueryLookup.h"
#include "purge/lookup/ReferenceSetLookup.h"
#include "purge/lookup/TableLookup.h"

#include <utility>

namespace {

bool isDotName(const QByteArray &name)
{
    return name.startsWith('.');
}

// The folder as the user knows it: its path without the trailing separator.
QByteArray shownFolder(const QByteArray &dir)
{
    return dir.size() > 1 && dir.endsWith('/') ? dir.chopped(1) : dir;
}

// Said when a table's column could not be read in one pass: the walk then
// asks the database about each file, which is slow on a big base.
QString fileByFileNotice(const QString &tableName)
{
    return QStringLiteral("La table \u00ab\u00a0%1\u00a0\u00bb n'a pas pu être lue en une "
                          "fois\u00a0; chaque fichier y est cherché un par un, ce qui est lent.")
        .arg(tableName);
}

} // namespace

// Counts the files of a walk, each once, as its lookup answers now.
class PurgeWalks::Counter {
public:
    // Without a lookup, only the files to examine are counted.
    Counter(ReferenceLookup *lookup, UnreferencedVisitor visitor)
        : m_lookup(lookup), m_visitor(std::move(visitor))
    {
    }

    void count(const QByteArray &folder, const QByteArray &name)
    {
        ++forecast.examined;
        if (!m_lookup || m_lookup->isReferenced(LookupName(name)))
            return;
        ++forecast.unreferenced;
        if (m_visitor)
            m_visitor(folder + name);
    }

    WalkForecast forecast;
    // Told the files of each folder once it is counted.
    std::function<void(int)> folderCounted;

private:
    ReferenceLookup *m_lookup;
    UnreferencedVisitor m_visitor;
};

PurgeWalks::PurgeWalks(Table &table, Query &query, PurgeOptions options, PurgeProgress &progress,
                       MassDisposalGuard &guard, FileDisposal &disposal, LookupStrategy strategy)
    : m_table(table), m_query(query), m_options(std::move(options)), m_progress(progress),
      m_guard(guard), m_disposal(disposal), m_strategy(strategy)
{
}

PurgeWalks::~PurgeWalks() = default;

ReferenceSetLookup &PurgeWalks::setOf(const QString &tableName, const QString &keyField,
                                      ReferenceKey key)
{
    const QString name = tableName.toLower() + u'\n' + keyField.toLower() + u'\n' +
                         (key == ReferenceKey::WholeValue ? u'w' : u'f');
    std::unique_ptr<ReferenceSetLookup> &set = m_sets[name];
    if (!set) {
        Table &table = m_table;
        Query &query = m_query;
        const bool byTable = key == ReferenceKey::WholeValue;
        set = std::make_unique<ReferenceSetLookup>(
            [&table, &query, byTable]() -> Connection & {
                return byTable ? table.connection() : query.connection();
            },
            tableName, keyField, key);
        set->setReconnect([&table] { return table.reconnectIfLost(); });
    }
    return *set;
}

void PurgeWalks::prepareTable(const QString &tableName, const QString &keyField, bool byQuery)
{
    if (m_strategy == LookupStrategy::Literal)
        return;
    ReferenceSetLookup &set =
        setOf(tableName, keyField, byQuery ? ReferenceKey::FileNamePart : ReferenceKey::WholeValue);
    set.read();
    if (!set.readsLiterally())
        return;
    // The walk's own request either raises the table's error now, before any
    // file has gone, or answers: then it serves the walk, file by file.
    if (byQuery) {
        QueryLookup literal(m_query, tableName, keyField);
        literal.isReferenced(QString());
    } else {
        TableLookup literal(m_table, tableName, keyField);
        literal.isReferenced(QString());
    }
}

void PurgeWalks::tellFileByFile(const QByteArray &dir, const QString &tableName,
                                const QString &phase)
{
    const QString text = fileByFileNotice(tableName);
    m_progress.setStatusText(text);
    m_disposal.note(phase, shownFolder(dir), text);
}

int PurgeWalks::ended(WalkExaminer &examiner)
{
    if (!examiner.stopped())
        examiner.finish();
    m_stopped = m_stopped || examiner.stopped();
    return examiner.disposed();
}

int PurgeWalks::PurgeFolderByTable(const QByteArray &folder, const QByteArray &pattern,
                                   const QString &tableName, const QString &keyField,
                                   const QString &phase)
{
    const QByteArray dir = AddBackslash(folder);
    // The table is opened at the start either way, so a missing table ends
    // the walk before any file.
    TableLookup literal(m_table, tableName, keyField);
    ReferenceSetLookup &sets = setOf(tableName, keyField, ReferenceKey::WholeValue);
    sets.setLiteral(&literal);
    ReferenceLookup &lookup = m_strategy == LookupStrategy::Literal
                                  ? static_cast<ReferenceLookup &>(literal)
                                  : static_cast<ReferenceLookup &>(sets);
    WalkExaminer examiner(lookup, m_progress, m_disposal, m_limits, phase);
    int disposed = 0;
    if (!m_stopped && mayGoOn(dir, pattern, true, sets, examiner)) {
        if (m_strategy != LookupStrategy::Literal && sets.readsLiterally())
            tellFileByFile(dir, tableName, phase);
        walkLetterFolder(dir, pattern, examiner);
        disposed = ended(examiner);
    }
    sets.setLiteral(nullptr);
    // No walk comes back to these folders: their listings go.
    m_listings.forgetBeneath(dir);
    return disposed;
}

bool PurgeWalks::walkLetterFolder(const QByteArray &folder, const QByteArray &pattern,
                                  WalkExaminer &examiner)
{
    const QByteArray dir = AddBackslash(folder);
    examiner.enteringFolder(dir);
    {
        FileSearch search(dir, pattern, faAnyFile);
        SearchRec rec;
        while (search.next(rec)) {
            if (isDotName(rec.Name) || (rec.isDirectory() && !rec.isFolderToEnter()))
                continue;
            const bool goOn = rec.isDirectory()
                                  ? walkLetterFolder(dir + rec.Name, pattern, examiner)
                                  : examiner.examine(dir, rec.Name);
            if (!goOn)
                return false;
        }
    }
    // Every ordinary subfolder is walked, whatever its name; one that also
    // matches the pattern was walked above already and is walked again.
    FileSearch folders(dir, QByteArrayLiteral("*.*"), faDirectory);
    SearchRec rec;
    while (folders.next(rec)) {
        if (!isDotName(rec.Name) && rec.isFolderToEnter() &&
            !walkLetterFolder(dir + rec.Name, pattern, examiner))
            return false;
    }
    return true;
}

int PurgeWalks::PurgeFolderByQuery(const QByteArray &folder, const QByteArray &pattern,
                                   const QString &tableName, const QString &keyField,
                                   const QString &phase)
{
    const QByteArray dir = AddBackslash(folder);
    const QByteArray mask = pattern.isEmpty() ? QByteArrayLiteral("*.*") : pattern;
    QueryLookup literal(m_query, tableName, keyField);
    ReferenceSetLookup &sets = setOf(tableName, keyField, ReferenceKey::FileNamePart);
    sets.setLiteral(&literal);
    ReferenceLookup &lookup = m_strategy == LookupStrategy::Literal
                                  ? static_cast<ReferenceLookup &>(literal)
                                  : static_cast<ReferenceLookup &>(sets);
    WalkExaminer examiner(lookup, m_progress, m_disposal, m_limits, phase);
    int disposed = 0;
    if (!m_stopped && mayGoOn(dir, mask, false, sets, examiner)) {
        if (m_strategy != LookupStrategy::Literal && sets.readsLiterally())
            tellFileByFile(dir, tableName, phase);
        FileSearch search(m_listings, dir, mask, faAnyFile);
        SearchRec rec;
        while (search.next(rec)) {
            if (!isDotName(rec.Name) && !rec.isDirectory() && !examiner.examine(dir, rec.Name))
                break;
        }
        disposed = ended(examiner);
    }
    sets.setLiteral(nullptr);
    m_listings.forget(dir);
    return disposed;
}

WalkForecast PurgeWalks::CountWalk(const QByteArray &folder, const QByteArray &pattern,
                                   bool wholeTree, ReferenceLookup *lookup,
                                   const UnreferencedVisitor &unreferenced,
                                   const std::function<void(int)> &folderCounted)
{
    Counter counter(lookup, unreferenced);
    counter.folderCounted = folderCounted;
    if (wholeTree)
        countLetterFolder(AddBackslash(folder), pattern, counter);
    else
        countFolder(AddBackslash(folder), pattern.isEmpty() ? QByteArrayLiteral("*.*") : pattern,
                    counter);
    return counter.forecast;
}

int PurgeWalks::CountFilesToExamine(const QByteArray &folder, const QByteArray &pattern,
                                    bool wholeTree, const std::function<void(int)> &folderCounted)
{
    return CountWalk(folder, pattern, wholeTree, nullptr, {}, folderCounted).examined;
}

void PurgeWalks::countLetterFolder(const QByteArray &dir, const QByteArray &pattern,
                                   Counter &counter)
{
    // Each folder once: a file that the walk may examine twice is one file.
    countFolder(dir, pattern, counter);
    FileSearch folders(m_listings, dir, QByteArrayLiteral("*.*"), faDirectory);
    SearchRec rec;
    while (folders.next(rec)) {
        if (!isDotName(rec.Name) && rec.isFolderToEnter())
            countLetterFolder(AddBackslash(dir + rec.Name), pattern, counter);
    }
}

void PurgeWalks::countFolder(const QByteArray &dir, const QByteArray &mask, Counter &counter)
{
    const int before = counter.forecast.examined;
    FileSearch search(m_listings, dir, mask, faAnyFile);
    SearchRec rec;
    while (search.next(rec)) {
        if (!isDotName(rec.Name) && !rec.isDirectory())
            counter.count(dir, rec.Name);
    }
    if (counter.folderCounted)
        counter.folderCounted(counter.forecast.examined - before);
}

bool PurgeWalks::mayGoOn(const QByteArray &dir, const QByteArray &pattern, bool wholeTree,
                         ReferenceLookup &counting, WalkExaminer &examiner)
{
    WalkForecast forecast;
    try {
        forecast = CountWalk(dir, pattern, wholeTree, &counting);
    } catch (...) {
        // The walk's first file meets the error in place of its lookup, after
        // its gauge step, as it always has; nothing is disposed of before.
        examiner.deferError(std::current_exception());
        return true;
    }
    m_examinedFiles += forecast.examined;
    if (!MassDisposalNeedsConfirming(forecast.unreferenced, forecast.examined))
        return true;
    if (m_guard.confirmMassDisposal(
            {shownFolder(dir), forecast.unreferenced, forecast.examined, m_options.move}))
        return true;
    // Every file of the folder was looked at, and stays.
    m_progress.filesExamined(forecast.examined);
    return false;
}
