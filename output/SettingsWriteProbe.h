#pragma once

#include <QString>

namespace galbures {

// Why the settings file `path` cannot be written, once writing it has
// failed: does what writing it takes (creating its missing folders, opening
// it, writing `bytes` into a new file beside it, as the settings are written
// to a copy that replaces the file) and returns the system error (an errno
// value) of the first step that fails, or 0 when every step works. It
// leaves no file behind; the folders it creates are those the settings
// need. Where the settings are no file (the Windows registry) it returns 0.
int SettingsWriteError(const QString &path, qint64 bytes);

} // namespace galbures
