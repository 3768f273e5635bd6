// Printer faults that come after the user's choice: a chosen queue that
// goes away or stops in the last moment before the job is handed over, and
// a PDF file that cannot be written or stands behind a symbolic link. Each ends in one message, with nothing
// half-printed and the printer usable again.

#include "FaultSupport.h"
#include "PdfFilePrintDestination.h"
#include "SubmissionHook.h"

#include "DrawingSurface.h"
#include "FrenchSystemError.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "cups/PdfFile.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

const std::string kInvalidPrinterNotice = std::string(kErrorPrefix) + kInvalidPrinter;

// Jobs the spooler holds for `queue`, in any state; a deleted queue has none
// to ask for, so all jobs are looked through.
std::size_t JobsOf(const std::string &queue)
{
    const auto jobs = AllJobs();
    return static_cast<std::size_t>(std::count_if(
        jobs.begin(), jobs.end(), [&queue](const JobInfo &job) { return job.queue == queue; }));
}

bool QueueExists(const std::string &queue)
{
    const auto names = QueueNames();
    return std::find(names.begin(), names.end(), queue) != names.end();
}

// A queue of its own for each test, removed afterwards if still there.
class OwnQueueTest {
protected:
    void MakeQueue(const std::string &name)
    {
        m_queue = "galbures-" + name;
        m_file = QueueFile(m_queue);
        fs::remove(m_file);
        AddFileQueue(m_queue, m_file);
    }
    void DropQueue()
    {
        if (!m_queue.empty() && QueueExists(m_queue))
            RemoveQueue(m_queue);
    }

    std::string m_queue;
    std::string m_file;
};

// --- The chosen queue is deleted -------------------------------------------

struct DeletedCase {
    const char *name;
    // Deletes the queue at its own moment and runs the command.
    void (*run)(Printer &, RecordingNotice &, const std::string &queue);
};

void PrintTo(const DeletedCase &c, std::ostream *os) { *os << c.name; }

class SpoolerDeletedQueueTest : public ::testing::TestWithParam<DeletedCase>,
                                protected OwnQueueTest {
protected:
    void SetUp() override { MakeQueue(std::string("deleted-") + GetParam().name); }
    void TearDown() override { DropQueue(); }
};

TEST_P(SpoolerDeletedQueueTest, ReportsInvalidPrinterThenAnotherQueuePrints)
{
    Printer printer;
    ChooseQueue(printer, m_queue);
    // The choice was good while the queue existed.
    ASSERT_GT(printer.takePageSetup().resolution, 0);
    const std::size_t jobsBefore = CountAllJobs();

    RecordingNotice notice;
    GetParam().run(printer, notice, m_queue);
    EXPECT_EQ(notice.texts, std::vector<std::string>{kInvalidPrinterNotice});
    EXPECT_FALSE(printer.jobInProgress());
    EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();
    EXPECT_FALSE(fs::exists(m_file));

    // Another queue, chosen the same way, takes the next command and prints.
    ChooseQueue(printer, kDefaultQueue);
    RecordingNotice again;
    GetParam().run(printer, again, std::string());
    EXPECT_EQ(again.texts, std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, kDefaultQueue, DefaultQueueFile()));
}

void RemoveIfNamed(const std::string &queue)
{
    if (!queue.empty())
        RemoveQueue(queue);
}

INSTANTIATE_TEST_SUITE_P(
    Deleted, SpoolerDeletedQueueTest,
    ::testing::Values(
        DeletedCase{"BeforePrint",
                    [](Printer &printer, RecordingNotice &notice, const std::string &queue) {
                        RemoveIfNamed(queue);
                        PrintSheet(printer, notice);
                    }},
        DeletedCase{"BeforePreview",
                    [](Printer &printer, RecordingNotice &notice, const std::string &queue) {
                        RemoveIfNamed(queue);
                        ShowPreview(printer, notice);
                    }},
        // The page is drawn for a queue that is gone when the job is handed over.
        DeletedCase{"WhileDrawing",
                    [](Printer &printer, RecordingNotice &notice, const std::string &queue) {
                        RunGuarded(printer, notice, [&] {
                            printer.beginDocument(printer.takePageSetup());
                            DrawingSurface &page = printer.pageCanvas();
                            page.textOut(100, 100, "Rayon = 1 cm");
                            page.arc(0, 200, 2000, 2200, 2000, 1200, 0, 1200);
                            RemoveIfNamed(queue);
                            printer.endDocument();
                        });
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The queue changes between the printer layer's check and the job ------

struct RaceCase {
    const char *name;
    void (*change)(const std::string &queue);
};

void PrintTo(const RaceCase &c, std::ostream *os) { *os << c.name; }

class SpoolerSubmissionRaceTest : public ::testing::TestWithParam<RaceCase>,
                                  protected OwnQueueTest {
protected:
    void SetUp() override { MakeQueue(std::string("race-") + GetParam().name); }
    void TearDown() override
    {
        BeforeNextSubmission(nullptr);
        DropQueue();
    }
};

TEST_P(SpoolerSubmissionRaceTest, IsReportedAsIfSeenBeforeAndLeavesNoJob)
{
    Printer printer;
    ChooseQueue(printer, m_queue);

    bool changed = false;
    BeforeNextSubmission([&](const std::string &queue) {
        EXPECT_EQ(queue, m_queue);
        GetParam().change(queue);
        changed = true;
    });
    RecordingNotice raced;
    EXPECT_FALSE(PrintSheet(printer, raced));
    ASSERT_TRUE(changed) << "the print never reached the spooler";
    EXPECT_FALSE(printer.jobInProgress());

    // The same queue state, found before the job exists, says the same.
    RecordingNotice checked;
    EXPECT_FALSE(PrintSheet(printer, checked));
    ASSERT_EQ(checked.texts.size(), 1u);
    EXPECT_EQ(raced.texts, checked.texts);

    // Nothing left to come out later, not even a cancelled job.
    EXPECT_EQ(JobsOf(m_queue), 0u) << JobList();
    EXPECT_FALSE(fs::exists(m_file));
}

INSTANTIATE_TEST_SUITE_P(Race, SpoolerSubmissionRaceTest,
                         ::testing::Values(RaceCase{"Disabled", DisableQueue},
                                           RaceCase{"Rejecting", RejectJobs},
                                           RaceCase{"Deleted", RemoveQueue}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The chosen PDF file cannot be written -----------------------------------

enum class Place { MissingFolder, ReadOnlyFolder, FullDisk };

struct PdfFaultCase {
    const char *name;
    Place place;
    bool existingFile; // a finished PDF from an earlier print is at the path
};

void PrintTo(const PdfFaultCase &c, std::ostream *os) { *os << c.name; }

bool IsRoot() { return ::geteuid() == 0; }

// Names and contents of a folder's files.
using Snapshot = std::map<std::string, std::string>;

std::string FileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Snapshot Take(const fs::path &folder)
{
    Snapshot files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? FileBytes(entry.path()) : std::string("<folder>");
    return files;
}

const std::string kEarlierPdf = "%PDF-1.4\n% an earlier print, to be kept whole\n%%EOF\n";

class PdfDestinationFaultTest : public ::testing::TestWithParam<PdfFaultCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const fs::path root = m_root.path().toStdString();
        m_folder = root / "out";
        m_watched = root;
        switch (GetParam().place) {
        case Place::MissingFolder:
            m_target = root / "absent" / "galbures.pdf";
            m_errno = ENOENT;
            return;
        case Place::ReadOnlyFolder:
            fs::create_directory(m_folder);
            m_target = m_folder / "galbures.pdf";
            if (IsRoot()) {
                // root writes through any permission bits.
                ASSERT_NO_FATAL_FAILURE(Mount("size=1m"));
                if (IsSkipped())
                    return;
                WriteEarlierPdf();
                ASSERT_EQ(
                    ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"),
                    0)
                    << std::strerror(errno);
                m_errno = EROFS;
            } else {
                WriteEarlierPdf();
                fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
                m_errno = EACCES;
            }
            return;
        case Place::FullDisk:
            if (!IsRoot())
                GTEST_SKIP() << "a full disk is a small tmpfs, which only root can mount";
            fs::create_directory(m_folder);
            m_target = m_folder / "galbures.pdf";
            ASSERT_NO_FATAL_FAILURE(Mount("size=16k"));
            if (IsSkipped())
                return;
            WriteEarlierPdf();
            ASSERT_NO_FATAL_FAILURE(FillUp());
            m_errno = ENOSPC;
            return;
        }
    }

    void TearDown() override
    {
        if (m_mounted) {
            EXPECT_EQ(::umount2(m_folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        if (fs::exists(m_folder))
            fs::permissions(m_folder, fs::perms::owner_all);
    }

    void Mount(const char *options)
    {
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        m_mounted = true;
    }

    void WriteEarlierPdf()
    {
        if (!GetParam().existingFile)
            return;
        std::ofstream(m_target, std::ios::binary) << kEarlierPdf;
    }

    // Takes every free block of the small file system.
    void FillUp()
    {
        std::FILE *filler = std::fopen((m_folder / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr) << std::strerror(errno);
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::string block(512, 'x');
        int error = 0;
        while (error == 0)
            if (std::fwrite(block.data(), 1, block.size(), filler) != block.size())
                error = errno;
        std::fclose(filler);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }

    QTemporaryDir m_root;
    fs::path m_folder;
    fs::path m_watched;
    fs::path m_target;
    int m_errno = 0; // whose text the reason must be
    bool m_mounted = false;
};

TEST_P(PdfDestinationFaultTest, ReportsTheReasonAndKeepsTheFolderAsItWas)
{
    const Snapshot before = Take(m_watched);
    const std::size_t jobsBefore = CountAllJobs();

    Printer printer;
    printer.setDestination(PdfFilePrintDestination(QString::fromStdString(m_target.string())));

    RecordingNotice notice;
    EXPECT_FALSE(PrintSheet(printer, notice));
    EXPECT_FALSE(printer.jobInProgress());
    ASSERT_EQ(notice.texts.size(), 1u);
    const std::string &text = notice.texts.front();
    RecordProperty("notice", text);
    const std::string prefix = kErrorPrefix;
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    // The path, then the reason.
    const std::size_t path = text.find(m_target.string());
    ASSERT_NE(path, std::string::npos) << text;
    const std::size_t reason = text.find_first_not_of(" :»", path + m_target.string().size());
    EXPECT_NE(reason, std::string::npos) << text;
    // The system's reason, in French whatever the locale the test runs in.
    const std::string french = FrenchSystemError(m_errno).toStdString();
    EXPECT_NE(text.find(french, path), std::string::npos)
        << text << "\n  expected the reason: " << french;
    EXPECT_EQ(text.find(std::strerror(m_errno)), std::string::npos) << text;

    // No partial file, no temporary beside it, the earlier file untouched.
    EXPECT_EQ(Take(m_watched), before);
    EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();

    // The same printer writes the next print where it can.
    const fs::path writable = fs::path(m_root.path().toStdString()) / "writable.pdf";
    printer.setDestination(PdfFilePrintDestination(QString::fromStdString(writable.string())));
    RecordingNotice next;
    EXPECT_TRUE(PrintSheet(printer, next));
    EXPECT_EQ(next.texts, std::vector<std::string>{});
    EXPECT_EQ(FileBytes(writable).compare(0, 5, "%PDF-"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PdfFile, PdfDestinationFaultTest,
    ::testing::Values(PdfFaultCase{"MissingFolder", Place::MissingFolder, false},
                      PdfFaultCase{"ReadOnlyFolder", Place::ReadOnlyFolder, false},
                      PdfFaultCase{"ReadOnlyFolderOverEarlierFile", Place::ReadOnlyFolder, true},
                      PdfFaultCase{"FullDisk", Place::FullDisk, false},
                      PdfFaultCase{"FullDiskOverEarlierFile", Place::FullDisk, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A symbolic link in the PDF file's place ----------------------------------

const std::string kVictim = "the user's notes, not to be written over\n";

struct LinkCase {
    const char *name;
    bool targetExists; // the link leads to a file, or nowhere
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class PdfFileLinkTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.path().toStdString();
        m_target = m_folder / "victim.txt";
        m_link = m_folder / "link.pdf";
        if (GetParam().targetExists)
            std::ofstream(m_target, std::ios::binary) << kVictim;
        fs::create_symlink(m_target, m_link);
    }

    // The link still leads where it did, its target as it was.
    void ExpectUntouched()
    {
        EXPECT_TRUE(fs::is_symlink(m_link));
        EXPECT_EQ(fs::read_symlink(m_link), m_target);
        if (GetParam().targetExists)
            EXPECT_EQ(FileBytes(m_target), kVictim);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_target))) << "the link's target written";
    }

    QTemporaryDir m_root;
    fs::path m_folder;
    fs::path m_target;
    fs::path m_link;
};

// A print to a link, which the set-up dialog never gives (it gives the
// file the link leads to, once the user has agreed to replace it), is
// refused without writing anything.
TEST_P(PdfFileLinkTest, APrintToALinkIsRefusedAndWritesNothing)
{
    Printer printer;
    printer.setDestination(PdfFilePrintDestination(QString::fromStdString(m_link.string())));
    RecordingNotice notice;
    EXPECT_FALSE(PrintSheet(printer, notice));
    ASSERT_EQ(notice.texts.size(), 1u);
    EXPECT_EQ(notice.texts.front(), std::string(kErrorPrefix) +
                                        "Impossible d'écrire le fichier «\u00a0" + m_link.string() +
                                        "\u00a0»\u00a0: c'est un lien symbolique");
    ExpectUntouched();
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()),
              GetParam().targetExists ? 2 : 1)
        << "a file left beside them";
}

// A page of one line, as a finished PDF.
QByteArray LinePdf()
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        QPainter painter(&writer);
        painter.drawLine(0, 0, 100, 100);
    }
    return pdf.data();
}

// A link put in the file's place while the page is drawn (after every
// check) is replaced by the page itself: its target is never written.
TEST_P(PdfFileLinkTest, ALinkThatAppearsWhileThePageIsDrawnIsReplacedNotFollowed)
{
    const fs::path chosen = m_folder / "gauge.pdf";
    PdfFile file(QString::fromStdString(chosen.string()));
    const QByteArray page = LinePdf();
    fs::create_symlink(m_target, chosen);
    EXPECT_EQ(file.deliver(page), 0);
    ExpectUntouched();
    EXPECT_FALSE(fs::is_symlink(chosen));
    EXPECT_EQ(FileBytes(chosen).compare(0, 5, "%PDF-"), 0);
}

// A FIFO in the file's place (which the set-up dialog refuses) is not
// replaced by the page.
TEST(PdfFileFifoTest, IsRefusedAndKept)
{
    QTemporaryDir root;
    const fs::path fifo = fs::path(root.path().toStdString()) / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    Printer printer;
    printer.setDestination(PdfFilePrintDestination(QString::fromStdString(fifo.string())));
    RecordingNotice notice;
    EXPECT_FALSE(PrintSheet(printer, notice));
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) +
                                       "Impossible d'écrire le fichier «\u00a0" + fifo.string() +
                                       "\u00a0»\u00a0: ce n'est pas un fichier "
                                       "ordinaire"});
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// The page is written to a new file that replaces the old one: it takes
// the old file's permissions, or a new file's.
TEST(PdfFileModeTest, IsTheReplacedFilesOrANewFiles)
{
    QTemporaryDir root;
    const fs::path path = fs::path(root.path().toStdString()) / "gauge.pdf";
    const auto write = [&path] {
        PdfFile file(QString::fromStdString(path.string()));
        EXPECT_EQ(file.deliver(LinePdf()), 0);
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    write();
    EXPECT_EQ(static_cast<mode_t>(fs::status(path).permissions()), 0666 & ~mask);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write();
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

INSTANTIATE_TEST_SUITE_P(PdfFile, PdfFileLinkTest,
                         ::testing::Values(LinkCase{"ToAFile", true}, LinkCase{"Dangling", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
