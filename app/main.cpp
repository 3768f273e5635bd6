#include "Accessibility.h"
#include "FrenchTranslations.h"
#include "MessageBoxNotice.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "Unit1.h"
#include "preview/Unit2.h"
#include "galbures_version.h"

#include <QApplication>
#include <QIcon>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Held until the process ends, when Windows closes it: while it exists,
    // the installer and the uninstaller ask for the program to be closed
    // before they touch its files. A second copy of the program opens the
    // same mutex, which changes nothing.
    CreateMutexW(nullptr, FALSE, galbures::kRunningMutexName);
#endif
    QApplication app(argc, argv);
    // Before any window exists, so that assistive tools see every field
    // through it.
    galbures::InstallAccessibility();
    // The caption of every message box. Given as the application's name:
    // Qt appends a display name to every window title that does not already
    // end with it, which would make the preview "... — Galbures".
    QApplication::setApplicationName(QStringLiteral("Galbures"));
    // Printer calibrations are kept under these names.
    QApplication::setOrganizationName(QStringLiteral("Galbures"));
    QApplication::setApplicationVersion(QString::fromLatin1(galbures::kVersion));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(galbures::kDesktopFileName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/galbures.png")));
    // The interface is French whatever the system's language, Qt's own
    // dialogs and buttons included.
    galbures::InstallFrenchTranslations(app);

    galbures::Printer printer;
    galbures::SheetParameters sheet;
    galbures::MessageBoxNotice notice;

    galbures::TForm1 Form1(printer, sheet, notice);
    galbures::TForm2 Form2(printer, sheet, Form1, notice);
    Form1.setPreviewWindow(&Form2);
    Form1.show();
    return app.exec();
}
