#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Widgets need no display; CTest says so too, this covers a direct run.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
