#include <QApplication>

#include <gtest/gtest.h>

// The one main of the tests that need Qt. No display is needed: CTest sets
// the offscreen platform, and so does this when the tests are listed or run
// by hand.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program's start-up does: the caption of every message box.
    QApplication::setApplicationName(QStringLiteral("Galbures"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
