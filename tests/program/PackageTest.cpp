// The Debian package as CPack builds it from the build tree: its fields,
// its files, and the program it carries started from an unpacked copy.
// Nothing is installed on this machine.

#include "RunTool.h"
#include "XSession.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace galbures::test {
namespace {

using namespace std::chrono_literals;

// Five minutes, in milliseconds, for one packaging tool. CPack's whole packaging run and the short
// dpkg-deb queries share this limit.
constexpr int kToolMs = 300000;

// A packaging tool's run; the test's failure message carries its report.
ToolRun RunPackagingTool(const QString &program, const QStringList &arguments)
{
    ToolOptions options;
    options.timeoutMs = kToolMs;
    return TryTool(program, arguments, options);
}

QString AppId() { return QStringLiteral(GALBURES_APP_ID); }

// The three statics are filled once before the first test and only read by the tests, so one CPack
// run serves them all. They are static because SetUpTestSuite runs without a fixture object.
class Package : public ::testing::Test {
protected:
    // One package for the suite: CPack installs the whole build tree.
    static void SetUpTestSuite()
    {
        scratch = new QTemporaryDir;
        // -G DEB picks the generator whatever the configuration lists, and -B sends the package to
        // the scratch directory, so the search below sees this run's output only.
        const ToolRun cpack = RunPackagingTool(
            QStringLiteral(GALBURES_CPACK),
            {QStringLiteral("--config"), QStringLiteral(GALBURES_CPACK_CONFIG),
             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), scratch->path()});
        cpackLog = new QString(QString::fromStdString(cpack.report()));
        const QStringList debs =
            QDir(scratch->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // An empty path stands for failure: CPack failed, or it left no .deb or more than one. The
        // size is checked before front() because front() on an empty list is undefined.
        deb = new QString(cpack.ok() && debs.size() == 1 ? scratch->filePath(debs.front())
                                                         : QString());
    }
    static void TearDownTestSuite()
    {
        delete deb;
        delete cpackLog;
        // This removes the directory on disk too, and the package with it, so no test may still be
        // using deb.
        delete scratch;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use *deb as the
        // path of a real package.
        ASSERT_FALSE(deb->isEmpty()) << "cpack made no single .deb:\n" << cpackLog->toStdString();
    }

    static QTemporaryDir *scratch;
    static QString *cpackLog;
    static QString *deb;
};

QTemporaryDir *Package::scratch = nullptr;
QString *Package::cpackLog = nullptr;
QString *Package::deb = nullptr;

// With a single field name dpkg-deb prints the bare value and a newline, which trimmed() drops. A
// failed run is recorded without stopping the test, and whatever was printed is still returned.
QString Field(const QString &deb, const char *name)
{
    const ToolRun run =
        RunPackagingTool(QStringLiteral(GALBURES_DPKG_DEB),
                         {QStringLiteral("--field"), deb, QString::fromLatin1(name)});
    EXPECT_TRUE(run.ok()) << run.report();
    return QString::fromUtf8(run.out).trimmed();
}

TEST_F(Package, DescribesGalburesForDebian)
{
    EXPECT_EQ(Field(*deb, "Package"), QStringLiteral("galbures"));
    // The closing hyphen demands a Debian revision right after the program's version: for 1.2,
    // "1.2-1" passes and "1.2.1-1" does not.
    EXPECT_TRUE(Field(*deb, "Version").startsWith(QStringLiteral(GALBURES_VERSION "-")))
        << Field(*deb, "Version").toStdString();
    EXPECT_EQ(Field(*deb, "Section"), QStringLiteral("graphics"));
    EXPECT_FALSE(Field(*deb, "Maintainer").isEmpty());
    EXPECT_TRUE(Field(*deb, "Description")
                    .startsWith(QStringLiteral("Trace des galbures de différents diamètres")));

    // The font it draws with, and the libraries dpkg-shlibdeps found.
    const QStringList depends = Field(*deb, "Depends").split(QStringLiteral(", "));
    // Qt's print support is not among them: the program prints through
    // libcups and sets up with its own form.
    for (const char *needed : {"fonts-liberation", "libqt6widgets6", "libcups2", "libqpdf"}) {
        // Entries may carry a version condition, as in "libcups2 (>= 2.3)", or a longer package
        // name, as libqpdf does with its library number, so only the start is compared.
        const bool found = std::any_of(depends.begin(), depends.end(), [&](const QString &d) {
            return d.startsWith(QString::fromLatin1(needed));
        });
        EXPECT_TRUE(found) << needed << " not in Depends: "
                           << depends.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(Package, HoldsTheProgramAndItsDesktopFiles)
{
    const ToolRun list =
        RunPackagingTool(QStringLiteral(GALBURES_DPKG_DEB), {QStringLiteral("--contents"), *deb});
    ASSERT_TRUE(list.ok()) << list.report();
    // Each line of the listing looks like that of tar: mode, owner, size, date, time, path. The
    // part after the last space is the path.
    QStringList paths;
    for (const QString &line :
         QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paths << line.section(QLatin1Char(' '), -1);

    const QStringList expected = {
        QStringLiteral("./usr/bin/galbures"),
        QStringLiteral("./usr/share/applications/") + AppId() + QStringLiteral(".desktop"),
        QStringLiteral("./usr/share/metainfo/") + AppId() + QStringLiteral(".metainfo.xml"),
        QStringLiteral("./usr/share/icons/hicolor/32x32/apps/") + AppId() + QStringLiteral(".png"),
        QStringLiteral("./usr/share/icons/hicolor/scalable/apps/") + AppId() +
            QStringLiteral(".svg"),
        QStringLiteral("./usr/share/doc/galbures/copyright"),
    };
    for (const QString &path : expected)
        EXPECT_TRUE(paths.contains(path)) << path.toStdString() << " not in\n"
                                          << list.out.toStdString();
    // Nothing of the build: no tests, benchmarks, headers or static libraries.
    for (const QString &path : paths) {
        // Directories are listed as well, with a closing slash, so "./usr/" itself meets this
        // prefix.
        EXPECT_TRUE(path.startsWith(QStringLiteral("./usr/"))) << path.toStdString();
        // The words are looked for anywhere in the path, directory names included, the suffixes
        // only at its end.
        EXPECT_FALSE(path.contains(QStringLiteral("test")) ||
                     path.contains(QStringLiteral("bench")) ||
                     path.endsWith(QStringLiteral(".a")) || path.endsWith(QStringLiteral(".h")))
            << "unexpected " << path.toStdString();
    }
}

TEST_F(Package, UnpackedProgramShowsItsWindow)
{
    // Declared before the X session and therefore destroyed after it: the program is stopped
    // before its files are removed.
    QTemporaryDir root;
    const ToolRun unpack = RunPackagingTool(QStringLiteral(GALBURES_DPKG_DEB),
                                            {QStringLiteral("--extract"), *deb, root.path()});
    ASSERT_TRUE(unpack.ok()) << unpack.report();

    XSession x;
    // Extraction resolves no dependencies, so the unpacked program runs with the libraries this
    // machine already has.
    x.startProgram(root.filePath(QStringLiteral("usr/bin/galbures")));
    const auto window = x.waitForWindow(QStringLiteral("Galbures"), 20s);
    ASSERT_TRUE(window) << "no window titled Galbures; visible: "
                        << x.visibleWindowTitles().join(QStringLiteral(" | ")).toStdString() << "\n"
                        << x.programOutput().toStdString();
    x.close(*window);
    // close() only sends a request. The exit code means something once the process has ended,
    // hence the fatal check first.
    ASSERT_TRUE(x.waitForProgramEnd(10s));
    EXPECT_EQ(x.program().exitCode(), 0) << x.programOutput().toStdString();
}

} // namespace
} // namespace galbures::test
