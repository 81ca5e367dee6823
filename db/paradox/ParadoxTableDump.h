#pragma once

#include <QByteArray>
#include <QStringList>

class QIODevice;
struct ParadoxTableData;

// One table as the queries of the purge see it, as CSV (RFC 4180: commas,
// double quotes where needed, LF line ends, UTF-8): the field names, then one
// line per record in file order. Fields the driver does not read are left out
// and listed in skipped. Returns false when output cannot be written.
bool WriteParadoxTableCsv(const ParadoxTableData &table, QIODevice &output, QStringList *skipped);
