// The PDF file a typed name stands for, and what is refused before any
// print: a folder in the file's place, a missing folder, a folder that
// takes no file, a symbolic link that leads nowhere.

#include "FrenchSystemError.h"
#include "PdfFilePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace galbures {
namespace {

// What the user types and the path it must become; `name` serves only as the test's suffix and
// printed label.
struct TypedCase {
    const char *name;
    QString typed;
    QString path;
};

void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.name; }

class PdfFilePathTest : public ::testing::TestWithParam<TypedCase> { };

TEST_P(PdfFilePathTest, IsTheFileThatWillBeWritten)
{
    EXPECT_EQ(PdfFilePath(GetParam().typed), GetParam().path);
}

// Both folders are read once, as the program starts. The expectations built on them hold only
// while no earlier test changes the current folder.
const QString kHome = QDir::homePath();
const QString kHere = QDir::currentPath();

// The suffix test ignores case, so `G.PDF` stays, while `g.txt` becomes `g.txt.pdf` rather than
// losing its own suffix. Paths that name a folder (`~` alone, or a trailing slash) get no suffix,
// which leaves them recognisable as folders to the refusal check.
INSTANTIATE_TEST_SUITE_P(
    Typed, PdfFilePathTest,
    ::testing::Values(
        TypedCase{"HomeFolder", QStringLiteral("~/gauge.pdf"),
                  kHome + QStringLiteral("/gauge.pdf")},
        TypedCase{"HomeFolderWithoutSuffix", QStringLiteral("~/gauge"),
                  kHome + QStringLiteral("/gauge.pdf")},
        TypedCase{"HomeAlone", QStringLiteral("~"), kHome},
        TypedCase{"TildeInsideAName", QStringLiteral("/tmp/a~/b.pdf"),
                  QStringLiteral("/tmp/a~/b.pdf")},
        TypedCase{"AnotherUsersHomeIsAName", QStringLiteral("~bob/b.pdf"),
                  kHere + QStringLiteral("/~bob/b.pdf")},
        TypedCase{"Relative", QStringLiteral("sub/gauge"),
                  kHere + QStringLiteral("/sub/gauge.pdf")},
        TypedCase{"UpperCaseSuffixKept", QStringLiteral("/tmp/G.PDF"),
                  QStringLiteral("/tmp/G.PDF")},
        TypedCase{"OtherSuffixGetsPdf", QStringLiteral("/tmp/g.txt"),
                  QStringLiteral("/tmp/g.txt.pdf")},
        TypedCase{"SpacesAround", QStringLiteral("  /tmp/g.pdf "), QStringLiteral("/tmp/g.pdf")},
        TypedCase{"FolderStaysAFolder", QStringLiteral("/tmp/some/"), QStringLiteral("/tmp/some/")},
        TypedCase{"DotsCleaned", QStringLiteral("/tmp/a/../g"), QStringLiteral("/tmp/g.pdf")}),
    [](const auto &info) { return std::string(info.param.name); });

// The expected messages, with `%1` and `%2` left for `text()` to fill. They must match the
// program's wording exactly, apart from the no-break spaces that `text()` puts in.
const char *const kIsFolder = "« %1 » est un dossier : donnez le nom du fichier PDF à écrire.";
const char *const kMissing = "Le dossier « %1 » n'existe pas.";
const char *const kNotAFolder = "« %1 » n'est pas un dossier.";
const char *const kCannotWrite = "Impossible d'écrire dans le dossier « %1 » : %2.";
const char *const kCannotWriteFile = "Impossible d'écrire le fichier « %1 » : %2.";
const char *const kNotRegular =
    "« %1 » n'est pas un fichier ordinaire : donnez le nom du fichier PDF à écrire.";

// Gives each test its own temporary folder holding a regular file, `file`, and a folder, `folder`,
// so that refusals come from real file system states.
class PdfFileRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // `made.pdf` is itself a folder despite its suffix: typing `folder/made` gains `.pdf` and
        // then runs into it.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("folder/made.pdf")));
        QFile file(path("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // The mount has to go before `m_dir` is destroyed, since a mounted folder cannot be
        // removed. Members outlive `TearDown`, so the order holds. `MNT_DETACH` takes the mount
        // off the tree even if something still uses it.
        if (m_mounted) {
            EXPECT_EQ(::umount2(m_mountPoint.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    // Only builds the name; nothing needs to exist there, which the tests of missing files rely
    // on.
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    static QString text(const char *utf8, const QString &a, const QString &b = QString())
    {
        // The test writes plain spaces; the messages have no-break spaces.
        QString t = QString::fromUtf8(utf8)
                        .replace(QStringLiteral("« "), QStringLiteral("«\u00a0"))
                        .replace(QStringLiteral(" »"), QStringLiteral("\u00a0»"))
                        .replace(QStringLiteral(" :"), QStringLiteral("\u00a0:"));
        // The spaces are replaced before the paths go in, so a path is never altered. The
        // two-argument `arg` fills both places in one pass: a `%2` inside the first path would
        // stay as it is.
        return b.isEmpty() ? t.arg(a) : t.arg(a, b);
    }
    // A folder that takes no file: read-only for root too.
    void MakeReadOnly(const QString &folder)
    {
        m_mountPoint = folder.toStdString();
        // Root normally passes over permission bits, so removing the write bit would refuse
        // nothing; root gets a read-only mount instead. The two ways fail with different codes,
        // EACCES and EROFS, hence `m_errno`.
        if (::geteuid() != 0) {
            // Read and execute stay, so the folder can still be listed and entered: only creating
            // a file in it fails.
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            m_errno = EACCES;
            return;
        }
        if (::mount("tmpfs", m_mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // Set only once the mount has succeeded, so that `TearDown` never unmounts a folder that
        // was merely made read-only.
        m_mounted = true;
        m_errno = EROFS;
    }

    QTemporaryDir m_dir;
    std::string m_mountPoint;
    bool m_mounted = false;
    // The error the refusal must report, set by `MakeReadOnly`.
    int m_errno = 0;
};

TEST_F(PdfFileRefusalTest, AFileInAWritableFolderIsTaken)
{
    EXPECT_EQ(PdfFileRefusal(path("new.pdf")), QString());
    EXPECT_EQ(PdfFileRefusal(path("file")), QString()) << "an existing file, replaced";
    // The check leaves nothing behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("file"), QStringLiteral("folder")}));
}

TEST_F(PdfFileRefusalTest, FoldersMissingFoldersAndOverlongNamesAreRefused)
{
    // The longest name a file system takes is 255 bytes; "é" takes two.
    const QString long255 = m_dir.filePath(QString(125, QChar(0xe9)) + QStringLiteral("a.pdf"));
    // 126 × 2 + 4 = 256 bytes, against 125 × 2 + 5 = 255 above. Both names have 130 characters, so
    // a limit counted in characters would not tell them apart.
    const QString long256 = m_dir.filePath(QString(126, QChar(0xe9)) + QStringLiteral(".pdf"));
    EXPECT_EQ(PdfFileRefusal(long255), QString());
    const std::pair<QString, QString> refused[] = {
        {PdfFilePath(path("folder")), text(kIsFolder, path("folder"))},
        {PdfFilePath(path("folder") + QLatin1Char('/')), text(kIsFolder, path("folder"))},
        {PdfFilePath(path("folder/made")), text(kIsFolder, path("folder/made.pdf"))},
        {PdfFilePath(path("absent/")), text(kMissing, path("absent"))},
        {PdfFilePath(path("absent/g.pdf")), text(kMissing, path("absent"))},
        {PdfFilePath(path("file/g.pdf")), text(kNotAFolder, path("file"))},
        {long256, text(kCannotWriteFile, long256, FrenchSystemError(ENAMETOOLONG))},
    };
    for (const auto &[file, message] : refused)
        EXPECT_EQ(PdfFileRefusal(file), message) << file.toStdString();
}

TEST_F(PdfFileRefusalTest, AReadOnlyFolderIsRefusedWithTheSystemsReasonInFrench)
{
    // A fatal failure or a skip inside the helper returns from the helper alone. This macro stops
    // the test on a failure; a skip is not one, so it needs the check that follows.
    ASSERT_NO_FATAL_FAILURE(MakeReadOnly(path("folder")));
    if (IsSkipped())
        return;
    EXPECT_EQ(PdfFileRefusal(path("folder/g.pdf")),
              text(kCannotWrite, path("folder"), FrenchSystemError(m_errno)));
}

// A link is judged by the file it leads to, and named in the messages as
// typed, with that file.
class PdfFileLinkTest : public PdfFileRefusalTest {
protected:
    void SetUp() override
    {
        // Comes first: the links below need the temporary folder and `file`.
        PdfFileRefusalTest::SetUp();
        ASSERT_TRUE(QFile::link(path("file"), path("link.pdf")));
        ASSERT_TRUE(QFile::link(path("link.pdf"), path("chain.pdf")));
        ASSERT_TRUE(QFile::link(path("absent.txt"), path("dangling.pdf")));
        // Relative, as `ln -s folder/made.pdf` makes it.
        ASSERT_TRUE(QFile::link(QStringLiteral("folder/made.pdf"), path("to-folder.pdf")));
        // The first link dangles until the second is made; from then on each leads to the other
        // and following them ends in ELOOP.
        ASSERT_TRUE(QFile::link(path("loop-b.pdf"), path("loop-a.pdf")));
        ASSERT_TRUE(QFile::link(path("loop-a.pdf"), path("loop-b.pdf")));
        // A pipe exists and is no folder, yet is not a regular file either. Opening one for
        // writing normally waits for a reader, so a check that simply opened it could hang.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0)
            << std::strerror(errno);
        ASSERT_TRUE(QFile::link(path("pipe"), path("to-pipe.pdf")));
    }
};

// A chain is followed to its end, even to a file that does not exist. A relative link is resolved
// from its own folder, and a path that is no link comes back unchanged.
TEST_F(PdfFileLinkTest, TheTargetIsTheFileTheLinksEndAt)
{
    EXPECT_EQ(PdfFileTarget(path("link.pdf")), path("file"));
    EXPECT_EQ(PdfFileTarget(path("chain.pdf")), path("file"));
    EXPECT_EQ(PdfFileTarget(path("dangling.pdf")), path("absent.txt"));
    EXPECT_EQ(PdfFileTarget(path("to-folder.pdf")), path("folder/made.pdf"));
    EXPECT_EQ(PdfFileTarget(path("file")), path("file"));
    EXPECT_EQ(PdfFileTarget(path("new.pdf")), path("new.pdf"));
}

TEST_F(PdfFileLinkTest, ALinkToAWritableFileIsTakenAndOneLeadingNowhereIsRefused)
{
    EXPECT_EQ(PdfFileRefusal(path("link.pdf")), QString());
    EXPECT_EQ(PdfFileRefusal(path("chain.pdf")), QString());
    // The name shown depends on where the links end: a dangling link is named with its target, a
    // folder or a pipe by its own path, and a loop, which has no end, by the link typed.
    const std::pair<const char *, QString> refused[] = {
        {"dangling.pdf",
         text("« %1 » est un lien vers « %2 », qui n'existe pas : donnez le nom du fichier PDF "
              "à écrire.",
              path("dangling.pdf"), path("absent.txt"))},
        {"to-folder.pdf", text(kIsFolder, path("folder/made.pdf"))},
        {"loop-a.pdf", text(kCannotWriteFile, path("loop-a.pdf"), FrenchSystemError(ELOOP))},
        {"to-pipe.pdf", text(kNotRegular, path("pipe"))},
    };
    for (const auto &[link, message] : refused)
        EXPECT_EQ(PdfFileRefusal(path(link)), message) << link;
    // Opening a dangling link with leave to create would make its target, so the refusal has to
    // come without such an attempt.
    EXPECT_FALSE(QFile::exists(path("absent.txt"))) << "the check wrote the link's target";
}

TEST_F(PdfFileLinkTest, TheReplaceQuestionNamesTheFileThatWouldBeReplaced)
{
    // The question names `file`, the end of the chain, and not `link.pdf`, the link in between.
    // `%2` stands twice and one `arg` call fills both.
    EXPECT_EQ(PdfReplaceQuestion(path("chain.pdf")),
              QStringLiteral("«\u00a0%1\u00a0» est un lien vers le fichier «\u00a0%2\u00a0», "
                             "qui existe déjà.\nVoulez-vous remplacer «\u00a0%2\u00a0»\u00a0?")
                  .arg(path("chain.pdf"), path("file")));
}

TEST(PdfReplaceQuestion, NamesTheFile)
{
    // The test does not create this file: the function only words the question and leaves it to
    // its caller to know when to ask.
    EXPECT_EQ(PdfReplaceQuestion(QStringLiteral("/tmp/g.pdf")),
              QStringLiteral("Le fichier «\u00a0/tmp/g.pdf\u00a0» existe déjà.\n"
                             "Voulez-vous le remplacer\u00a0?"));
}

} // namespace
} // namespace galbures
