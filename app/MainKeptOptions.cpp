/*
 * Keeps the recent-files option and its number of days in QSettings between sessions, and turns
 * them into the age in seconds that a run uses.
 */
#include "app/Main.h"

#include <QSettings>

namespace {

const QString KeepRecentKey = QStringLiteral("options/conserverRecents");
const QString RecentDaysKey = QStringLiteral("options/joursRecents");

const QString Organisation = QStringLiteral("Ostrivanel");
const QString Application = QStringLiteral("ostrivanel-purge");

} // namespace

qint64 TFMain::minAgeSeconds() const
{
    // Widening before the multiplication keeps it in 64 bits; 30 days give 2592000 seconds.
    return CBMinAge->isChecked() ? qint64(SEMinAge->value()) * 24 * 60 * 60 : 0;
}

void TFMain::loadKeptOptions()
{
    const QSettings settings(Organisation, Application);
    CBMinAge->setChecked(settings.value(KeepRecentKey, false).toBool());
    // Without a stored value the spin box keeps the number it already shows; a stored one outside
    // its range is brought to the nearest bound.
    SEMinAge->setValue(settings.value(RecentDaysKey, SEMinAge->value()).toInt());
    SEMinAge->setEnabled(CBMinAge->isChecked());
    // Written only when the user changes them: a session that leaves them
    // alone writes no settings file.
    connect(CBMinAge, &QCheckBox::toggled, this, [this](bool checked) {
        SEMinAge->setEnabled(checked);
        keepOptions();
    });
    connect(SEMinAge, &QSpinBox::valueChanged, this, [this] { keepOptions(); });
}

void TFMain::keepOptions() const
{
    QSettings settings(Organisation, Application);
    settings.setValue(KeepRecentKey, CBMinAge->isChecked());
    settings.setValue(RecentDaysKey, SEMinAge->value());
}
