#pragma once

#include "purge/lookup/ReferenceLookup.h"
#include "purge/lookup/ReferenceSet.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <functional>
#include <optional>

class Connection;

// How a row of the table names a file.
enum class ReferenceKey {
    // Letters: the whole value, compared as Locate compares it ignoring case.
    WholeValue,
    // Images and documents: the file-name part of the value (after its last
    // "\", "/" or ":"), letter case aside.
    FileNamePart,
};

// Looks files up in a set of the table's keys, read in one pass, once per
// run: the walks over the images, documents and imports folders share it.
// A file in the set is referenced. Files not in it go only once the live
// database confirms them, a batch at a time: a table whose stamp is unchanged
// since the set was read confirms them as they are; where the driver has no
// stamps, the server is asked which of the batch's names some row names now;
// otherwise the set is read again, in one request for the whole batch. A
// confirmation holds for the files that follow only while the table keeps its
// stamp: looked at right before each file on a local disk, at most every
// 250 ms where each look is a round trip; without stamps, for 250 ms. A
// database error that asking again may cure (a deadlock, a lock wait) is met
// by asking again, a few times, after short waits. Where the column cannot be
// read, the literal lookup of the walk asks the database about each file
// itself.
class ReferenceSetLookup : public ReferenceLookup {
public:
    // connection is asked for at each use.
    ReferenceSetLookup(std::function<Connection &()> connection, const QString &tableName,
                       const QString &keyField, ReferenceKey key);

    // Opens the connection again once its link was lost; false when it was
    // not lost. A reading or confirmation that met a lost link is then made again.
    void setReconnect(std::function<bool()> reconnect) { m_reconnect = std::move(reconnect); }

    // The walk's own lookup, whose table or query is set up, for a table
    // whose column cannot be read.
    void setLiteral(ReferenceLookup *literal) { m_literal = literal; }

    // Reads the set now, unless done. Database errors of the reading itself
    // are not raised: the literal lookup then serves, and raises its own.
    void read();
    // True when the column could not be read and each file is asked about.
    bool readsLiterally() const { return m_state == State::Literal; }

    bool isReferenced(const QString &name) override;
    bool answersNeedConfirming() const override { return m_state == State::Read; }
    QList<Confirmation> confirm(const QStringList &names) override;
    bool confirmationHolds() override;

    // How old a confirmation may be when a file goes, where it cannot be
    // checked more cheaply.
    static constexpr qint64 kFreshMilliseconds = 250;

private:
    enum class State { NotRead, Read, Literal };

    void readNow();
    template <typename Fn> auto retried(const Fn &fn) -> decltype(fn());
    // What the server says of names now, or nullopt when it cannot be asked.
    std::optional<QList<Confirmation>> askServer(const QStringList &names);
    QString keyOf(Connection &connection, const QString &value, bool isRow) const;
    bool inSet(const QString &name);
    ReferenceLookup &literal();

    std::function<Connection &()> m_connection;
    QString m_tableName;
    QString m_keyField;
    ReferenceKey m_key;
    ReferenceLookup *m_literal = nullptr;
    std::function<bool()> m_reconnect;
    State m_state = State::NotRead;
    ReferenceSet m_set;
    std::optional<QByteArray> m_stamp;
    // False once the driver could not say which names are referenced.
    bool m_serverAnswers = true;
    // Since the table was last found as the set has it.
    QElapsedTimer m_confirmed;
};
