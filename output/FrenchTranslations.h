#pragma once

class QCoreApplication;

namespace galbures {

// Makes Qt's own texts (dialogs, standard buttons, the file chooser)
// French whatever the system's language: Qt's French catalogue (built into
// the Windows program, from Qt's folder elsewhere), then the
// program's own for what Qt's lacks, which takes precedence. Once, after
// the application object is made; the catalogues live as long as it.
// Returns whether Qt's catalogue was found (the program's own is built in).
bool InstallFrenchTranslations(QCoreApplication &app);

} // namespace galbures
