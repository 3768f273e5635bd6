#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // CTest sets the offscreen platform; this covers a run by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program's start-up does: the caption of every message box.
    QApplication::setApplicationName(QStringLiteral("Galbures"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
