#pragma once

#include "db/Connection.h"
#include "db/odbc/OdbcLink.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

class OdbcStatement;

// The rows of one executed statement, read forward. Values are read as text;
// NULL reads as empty and fixed-width text loses its trailing blanks.
class OdbcResultSet : public ResultSet, public OdbcStreamingResult {
public:
    explicit OdbcResultSet(std::unique_ptr<OdbcStatement> statement);
    ~OdbcResultSet() override;

    bool next() override;
    int columnIndex(const QString &name) const override;
    QString value(int column) const override;

    int columnCount() const { return static_cast<int>(m_columnNames.size()); }
    // True for a fixed-width text column, whose stored values are padded with blanks.
    bool isFixedText(int column) const;

    // Reads every row not yet read into memory and releases the statement, so
    // that the connection can run another one. A read error is raised when the
    // rows read before it have been consumed.
    void bufferRemainingRows() override;

private:
    std::optional<QStringList> fetchRow();
    QString readColumn(int column);
    void release();

    std::shared_ptr<OdbcLink> m_link;
    std::unique_ptr<OdbcStatement> m_statement;
    QStringList m_columnNames;
    QList<bool> m_fixedText;
    std::deque<QStringList> m_buffered;
    std::optional<QString> m_pendingError;
    QStringList m_row;
};
