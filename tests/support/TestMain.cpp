#include "FrenchTranslations.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The one main of the tests that need Qt. No display is needed: CTest sets
// the offscreen platform, and so does this when the tests are listed or run
// by hand.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings (printer calibrations) are never read or
    // written: the tests, and the programs they start, keep theirs in a
    // folder of their own, removed at exit.
    const QTemporaryDir settingsHome;
    if (!settingsHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));
    QApplication app(argc, argv);
    // As the program's start-up does: the caption of every message box,
    // where settings are kept, and the French of Qt's own texts.
    QApplication::setApplicationName(QStringLiteral("Galbures"));
    QApplication::setOrganizationName(QStringLiteral("Galbures"));
    // Qt's own dialogs and buttons in French, as the program has them.
    galbures::InstallFrenchTranslations(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
