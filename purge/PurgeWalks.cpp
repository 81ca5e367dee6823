#include "purge/PurgeWalks.h"

#include "common/Common.h"
#include "common/FileSearch.h"
#include "db/Query.h"
#include "db/Table.h"
#include "purge/DisposeFile.h"
#include "purge/FileNameKey.h"
#include "purge/PurgeProgress.h"
#include "purge/QueryLookup.h"
#include "purge/ReferenceSetLookup.h"
#include "purge/TableLookup.h"

namespace {

bool isDotName(const QByteArray &name)
{
    return name.startsWith('.');
}

} // namespace

PurgeWalks::PurgeWalks(Table &table, Query &query, const PurgeSettings &settings,
                       PurgeProgress &progress, LookupStrategy strategy)
    : m_table(table), m_query(query), m_settings(settings), m_progress(progress),
      m_strategy(strategy)
{
}

int PurgeWalks::PurgeFolderByTable(const QByteArray &folder, const QByteArray &pattern,
                                   const QString &tableName, const QString &keyField)
{
    // The table is opened at the start either way, so a missing table ends
    // the walk before any file.
    TableLookup literal(m_table, tableName, keyField);
    if (m_strategy == LookupStrategy::Literal)
        return walkLetterFolder(folder, pattern, literal);
    ReferenceSetLookup lookup([this]() -> Connection & { return m_table.connection(); }, tableName,
                              keyField, ReferenceKey::WholeValue, literal);
    return walkLetterFolder(folder, pattern, lookup);
}

int PurgeWalks::walkLetterFolder(const QByteArray &folder, const QByteArray &pattern,
                                 ReferenceLookup &lookup)
{
    const QByteArray dir = AddBackslash(folder);
    int count = 0;
    {
        FileSearch search(dir, pattern, faAnyFile);
        SearchRec rec;
        while (search.next(rec)) {
            if (isDotName(rec.Name))
                continue;
            if (rec.isDirectory())
                count += walkLetterFolder(dir + rec.Name, pattern, lookup);
            else if (examine(dir, rec.Name, lookup))
                ++count;
        }
    }
    // Every ordinary subfolder is walked, whatever its name; one that also
    // matches the pattern was walked above already and is walked again.
    FileSearch folders(dir, QByteArrayLiteral("*.*"), faDirectory);
    SearchRec rec;
    while (folders.next(rec)) {
        if (!isDotName(rec.Name) && rec.isDirectory())
            count += walkLetterFolder(dir + rec.Name, pattern, lookup);
    }
    return count;
}

int PurgeWalks::PurgeFolderByQuery(const QByteArray &folder, const QByteArray &pattern,
                                   const QString &tableName, const QString &keyField)
{
    const QByteArray dir = AddBackslash(folder);
    const QByteArray mask = pattern.isEmpty() ? QByteArrayLiteral("*.*") : pattern;
    QueryLookup literal(m_query, tableName, keyField);
    ReferenceSetLookup sets([this]() -> Connection & { return m_query.connection(); }, tableName,
                            keyField, ReferenceKey::FileNamePart, literal);
    ReferenceLookup &lookup = m_strategy == LookupStrategy::Literal
                                  ? static_cast<ReferenceLookup &>(literal)
                                  : static_cast<ReferenceLookup &>(sets);

    int count = 0;
    FileSearch search(dir, mask, faAnyFile);
    SearchRec rec;
    while (search.next(rec)) {
        if (isDotName(rec.Name) || rec.isDirectory())
            continue;
        if (examine(dir, rec.Name, lookup))
            ++count;
    }
    return count;
}

bool PurgeWalks::examine(const QByteArray &folder, const QByteArray &name, ReferenceLookup &lookup)
{
    m_progress.stepProgress();
    m_progress.processMessages();
    const QString key = LookupName(name);
    if (lookup.isReferenced(key) || !lookup.confirmUnreferenced(key))
        return false;
    return DisposeFile(m_settings, folder + name);
}
