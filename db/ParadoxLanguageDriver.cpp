#include "db/ParadoxLanguageDriver.h"

#include "common/CodePageText.h"

namespace {

struct LanguageDriver {
    const char *name;
    int codePage;
};

// The header stores the driver's short name. Only drivers whose code page is
// certain are listed: guessing would read every accented letter wrongly.
constexpr LanguageDriver kDrivers[] = {
    // Paradox's own DOS drivers, and their dBASE names.
    {"ascii", 437},
    {"DBASCII", 437},
    {"intl", 437},
    {"DBINTL", 437},
    {"swedfin", 437},
    {"intl850", 850},
    {"DBINTL850", 850},
    {"nordan", 865},
    {"nordan40", 865},
    {"DB865DA0", 865},
    {"DB865NO0", 865},
    {"cyrr", 866},
    {"DB866RU0", 866},
    {"czech", 852},
    {"hun852dc", 852},
    {"polish", 852},
    {"slovene", 852},
    {"DB852CZ0", 852},
    {"DB852PO0", 852},
    {"turk", 857},
    {"hebrew", 862},
    {"iceland", 861},
    {"japan", 932},
    {"china", 936},
    {"korea", 949},
    {"taiwan", 950},
    {"thai", 874},
    // Windows drivers: ANSI, the Windows code page 1252.
    {"ANSI INTL", 1252},
    {"ANSIINTL", 1252},
    {"ANSII850", 1252},
    {"ANSISPAN", 1252},
    {"ANSISWFN", 1252},
    {"ANSINOR4", 1252},
    {"DBWINUS0", 1252},
    {"DBWINWE0", 1252},
    {"DBWINES0", 1252},
    // Borland's HP Roman-8 driver.
    {"BLROM800", kRoman8CodePage},
};

} // namespace

std::optional<int> LanguageDriverCodePage(const QByteArray &driverName)
{
    for (const LanguageDriver &driver : kDrivers) {
        if (driverName.compare(driver.name, Qt::CaseInsensitive) == 0)
            return driver.codePage;
    }
    // Borland's Latin-1 drivers (BLLT1DE0, BLLT1FR0...) are Windows 1252.
    if (driverName.size() == 8 && driverName.startsWith("BLLT1"))
        return 1252;
    return std::nullopt;
}

std::optional<int> SortOrderCodePage(int sortOrder)
{
    switch (sortOrder) {
    case 0x00: // ascii, the default of Paradox for DOS
        return 437;
    case 0xC0: // cyrr
        return 866;
    default:
        return std::nullopt;
    }
}
