#include "db/odbc/OdbcError.h"

namespace {

bool anyRecord(const QList<OdbcDiagnostic> &records, bool (*test)(const OdbcDiagnostic &))
{
    for (const OdbcDiagnostic &record : records) {
        if (test(record))
            return true;
    }
    return false;
}

} // namespace

OdbcFailure ClassifyOdbcFailure(const QList<OdbcDiagnostic> &records)
{
    if (anyRecord(records, [](const OdbcDiagnostic &r) {
            return r.state == QLatin1String("HYT00") || r.state == QLatin1String("HYT01");
        }))
        return OdbcFailure::Timeout;
    // 08001 and 08004 are refusals at login, not a loss. FreeTDS reports its
    // own failures of the link by number, some without a SQLSTATE of their own.
    if (anyRecord(records, [](const OdbcDiagnostic &r) {
            static const QList<int> freeTdsLinkErrors = {20001, 20004, 20006, 20017,
                                                         20020, 20022, 20056};
            return r.state == QLatin1String("08S01") || r.state == QLatin1String("08003") ||
                   r.state == QLatin1String("08007") || r.state == QLatin1String("08S02") ||
                   freeTdsLinkErrors.contains(r.nativeError);
        }))
        return OdbcFailure::ConnectionLost;
    // SQL Server: 208 "Invalid object name", 207 "Invalid column name".
    if (anyRecord(records, [](const OdbcDiagnostic &r) {
            return r.state == QLatin1String("42S02") || r.nativeError == 208 ||
                   r.message.contains(QLatin1String("no such table"));
        }))
        return OdbcFailure::MissingTable;
    if (anyRecord(records, [](const OdbcDiagnostic &r) {
            return r.state == QLatin1String("42S22") || r.nativeError == 207 ||
                   r.message.contains(QLatin1String("no such column"));
        }))
        return OdbcFailure::MissingField;
    // SQL Server: 1205 deadlock victim, 1222 lock request timed out.
    if (anyRecord(records, [](const OdbcDiagnostic &r) {
            return r.nativeError == 1205 || r.nativeError == 1222 ||
                   r.state == QLatin1String("40001");
        }))
        return OdbcFailure::Transient;
    return OdbcFailure::Other;
}
