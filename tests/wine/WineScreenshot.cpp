// Writes what the X display ($DISPLAY) shows into a PNG file, for the wine
// tests to keep when a step fails.
//
//   galbures_wine_screenshot FILE.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    // The display the wine programs show on, whatever the environment asks.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: no screenshot written\n", argv[0]);
        return 1;
    }
    return 0;
}
