#include <QApplication>

#include <gtest/gtest.h>

// The printer's page and the label font need a GUI application object. No
// display is needed: CTest sets the offscreen platform, and so does this
// when the tests are listed or run by hand.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
