#include "SettingsWriteProbe.h"

#include <QCoreApplication>
#include <QDir>

namespace galbures {

namespace {

std::unique_ptr<QSettings> registrySettings()
{
    return std::make_unique<QSettings>(QSettings::UserScope, QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}

} // namespace

// The registry has no FIFOs: the settings are always opened.
std::unique_ptr<QSettings> OpenUserSettings(QString &refusal)
{
    refusal.clear();
    return registrySettings();
}

// Registry values are always read whole.
bool SettingsReadWhole(const QString &) { return true; }

QString UserSettingsLocation() { return QDir::toNativeSeparators(registrySettings()->fileName()); }

// The settings are kept in the registry, which has no folders or files to
// try: the reason stays QSettings' own.
int SettingsWriteError(const QString &, qint64) { return 0; }

} // namespace galbures
