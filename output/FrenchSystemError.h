#pragma once

#include <QFileDevice>
#include <QString>

namespace galbures {

// The French text of a system error (an errno value), in lower case and
// without a final stop, whatever the user's locale: "permission refusée".
// The program's own words for the common errors of files and folders, the
// system's French text for the others, or "erreur système n° N" when the
// system has none in French.
QString FrenchSystemError(int errnum);

// Why a file could not be opened, written or committed: the system's error
// `errnum` when there is one (errno just after the failed call), else the
// kind of failure the file reports, in French. Never Qt's English text.
QString FrenchFileError(QFileDevice::FileError error, int errnum);

} // namespace galbures
