#include "SettingsWriteProbe.h"

namespace galbures {

// The settings are kept in the registry, which has no folders or files to
// try: the reason stays QSettings' own.
int SettingsWriteError(const QString &, qint64) { return 0; }

} // namespace galbures
