#include <QGuiApplication>

#include <gtest/gtest.h>

// The test process itself draws nothing on screen: it only asks the printer
// layer for the page's font metrics, on the offscreen platform. The program
// under test gets the X server's display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
