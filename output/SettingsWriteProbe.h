#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace galbures {

// The user's settings (user scope, the application's organisation and
// names), opened only where reading them can neither block nor harm: where
// they are kept in a file, QSettings reads that one file, and only when it
// is absent or a regular file (or a link to one). Null otherwise, with
// `refusal` saying why in French ("ce n'est pas un fichier ordinaire"): a
// FIFO would block the reader for good. Where the settings are no file
// (the Windows registry) they are always opened.
std::unique_ptr<QSettings> OpenUserSettings(QString &refusal);

// False when QSettings cannot read the whole settings file `path`, which
// it would then write back with only the parts it could read. Asked of a
// fresh copy: QSettings keeps a file it has read for the process' life,
// and reports a part it could not read only to the first reader. True for
// a missing file, and where the settings are no file.
bool SettingsReadWhole(const QString &path);

// Where the user's settings are kept, as the user knows it: the file, or
// the registry key on Windows.
QString UserSettingsLocation();

// Why the settings file `path` cannot be written, once writing it has
// failed: does what writing it takes (creating its missing folders, opening
// it, writing `bytes` into a new file beside it, as the settings are written
// to a copy that replaces the file) and returns the system error (an errno
// value) of the first step that fails, or 0 when every step works. It
// leaves no file behind; the folders it creates are those the settings
// need. Where the settings are no file (the Windows registry) it returns 0.
int SettingsWriteError(const QString &path, qint64 bytes);

} // namespace galbures
