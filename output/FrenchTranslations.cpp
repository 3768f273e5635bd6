#include "FrenchTranslations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace galbures {

namespace {

// Built from resources/galbures_qt_fr.ts into the program's resources.
const char *const kOwnCatalogue = ":/i18n/galbures_qt_fr.qm";
// Qt's, in the resources of the Windows program; elsewhere, Qt's folder.
const char *const kBuiltInQtCatalogue = ":/i18n/qtbase_fr.qm";

} // namespace

bool InstallFrenchTranslations(QCoreApplication &app)
{
    auto *qt = new QTranslator(&app);
    const bool found =
        QFile::exists(QString::fromLatin1(kBuiltInQtCatalogue))
            ? qt->load(QString::fromLatin1(kBuiltInQtCatalogue))
            : qt->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // The last installed is searched first.
    auto *own = new QTranslator(&app);
    if (own->load(QString::fromLatin1(kOwnCatalogue)))
        QCoreApplication::installTranslator(own);
    else
        delete own;
    return found;
}

} // namespace galbures
