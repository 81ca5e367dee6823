#pragma once

#include <QByteArray>
#include <optional>

// The code page of the text of a table whose header names only its language
// driver (Paradox 3.x tables, and later ones written with no code page).
// Empty optional for a driver name this program does not know.
std::optional<int> LanguageDriverCodePage(const QByteArray &driverName);

// The code page of a table that names no driver, from its sort order byte;
// only the bytes seen alongside a driver's name in real tables are known.
std::optional<int> SortOrderCodePage(int sortOrder);
