#pragma once

#include "db/DatabaseError.h"

#include <QList>
#include <QString>

// One diagnostic record of an ODBC handle.
struct OdbcDiagnostic {
    QString state;
    int nativeError = 0;
    QString message;
};

// What a failed ODBC call means to its caller.
enum class OdbcFailure {
    Other,
    // The link to the server is gone (or was never there for this call).
    ConnectionLost,
    // The server gave no answer in time.
    Timeout,
    MissingTable,
    MissingField,
    // A deadlock's victim or a lock wait that ran out: worth asking again.
    Transient,
};

// Told from the SQLSTATEs, the server's error numbers and, for a driver that
// reports everything as HY000 (SQLite's), its own wording. A timeout counts
// before a lost connection: the timeout is why the driver gave up the link.
OdbcFailure ClassifyOdbcFailure(const QList<OdbcDiagnostic> &records);

// A database error raised by the ODBC driver, with what it means.
class EOdbcError : public EDatabaseError {
public:
    EOdbcError(const QString &message, OdbcFailure failure)
        : EDatabaseError(message), m_failure(failure)
    {
    }
    OdbcFailure failure() const { return m_failure; }
    bool transient() const override { return m_failure == OdbcFailure::Transient; }
    bool timedOut() const override { return m_failure == OdbcFailure::Timeout; }

private:
    OdbcFailure m_failure;
};
