// The calibration's arithmetic, its texts and its store. The store is the
// user's settings, here in a folder of the test's own.

#include "Calibration.h"
#include "CalibrationPrint.h"
#include "FrenchSystemError.h"
#include "PageSetup.h"
#include "OutputFailure.h"
#include "UnwritableSettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace galbures {
namespace {

// The order of the arguments is nominal then measured, first for the horizontal bar, then for the
// vertical one. A bar that came out short gives a factor above 1: 180 / 178.2 is about 1.0101,
// while 250 / 251.25 is about 0.9950.
TEST(CalibrationTest, FactorsAreNominalOverMeasured)
{
    std::string refusal;
    const std::optional<Calibration> c = CalibrationFromMeasures(180, 178.2, 250, 251.25, refusal);
    // Must be fatal: the lines below dereference the optional, which is undefined when it is
    // empty. The refusal text is printed to say why.
    ASSERT_TRUE(c) << refusal;
    EXPECT_DOUBLE_EQ(c->horizontal, 180 / 178.2);
    EXPECT_DOUBLE_EQ(c->vertical, 250 / 251.25);
}

// In each row one reading is wrong and the other is exactly nominal, so the message can only come
// from the bar under test.
struct RefusedCase {
    const char *name;
    double horizontalMeasured, verticalMeasured;
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// the bytes of the struct.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedMeasureTest : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedMeasureTest, SaysWhichBarAndWhy)
{
    const RefusedCase &c = GetParam();
    std::string refusal;
    EXPECT_FALSE(
        CalibrationFromMeasures(180, c.horizontalMeasured, 250, c.verticalMeasured, refusal))
        << "accepted";
    EXPECT_EQ(refusal, c.message);
}

// The first two rows sit 0.1 mm past a limit: 180 less 10 % is 162, so 161.9 is refused, and 250
// plus 10 % is 275, so 275.1 is. The texts also fix the number format: a decimal comma, and no
// decimals for a whole length such as 0 or 180.
INSTANTIATE_TEST_SUITE_P(
    Misread, RefusedMeasureTest,
    ::testing::Values(
        RefusedCase{"HorizontalTooShort", 161.9, 250,
                    "La longueur mesurée de la barre horizontale (161,9 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (180 mm)\u00a0: vérifiez la lecture de "
                    "la règle."},
        RefusedCase{"VerticalTooLong", 180, 275.1,
                    "La longueur mesurée de la barre verticale (275,1 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (250 mm)\u00a0: vérifiez la lecture de "
                    "la règle."},
        RefusedCase{"ZeroLength", 0, 250,
                    "La longueur mesurée de la barre horizontale (0 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (180 mm)\u00a0: vérifiez la lecture de "
                    "la règle."}),
    [](const auto &info) { return std::string(info.param.name); });

// The limits are inclusive and relative to each nominal length: 180 ± 18 gives 162 to 198, 250 ±
// 25 gives 225 to 275. Two calls reach the four ends, each pairing the lower end of one bar with
// the upper end of the other.
TEST(CalibrationTest, BoundsOfTheAcceptedRangeAreAccepted)
{
    std::string refusal;
    EXPECT_TRUE(CalibrationFromMeasures(180, 162, 250, 275, refusal)) << refusal;
    EXPECT_TRUE(CalibrationFromMeasures(180, 198, 250, 225, refusal)) << refusal;
}

TEST(CalibrationTest, TextNamesBothFactorsInFrenchOrNone)
{
    // Factors are shown as percentages with two decimals, trailing zero kept: 1.003 becomes 100,30
    // and 0.997 becomes 99,70.
    EXPECT_EQ(CalibrationText(Calibration{1.003, 0.997}).toStdString(),
              "Correction appliquée\u00a0: en travers 100,30\u00a0%, en long 99,70\u00a0%");
    EXPECT_EQ(CalibrationText(std::nullopt).toStdString(), "Étalonnage\u00a0: aucun");
    EXPECT_EQ(CalibrationSubject(Calibration{1.003, 0.997}).toStdString(),
              "Page corrigée par l'étalonnage de l'imprimante, correction appliquée\u00a0: en "
              "travers 100,30\u00a0%, en long 99,70\u00a0%");
}

// What the calibration page says of where it was printed.
TEST(CalibrationTest, ThePageNamesTheQueueThePaperTheResolutionAndTheDate)
{
    PageSetup setup;
    setup.queue = QStringLiteral("bureau");
    setup.queueInfo = QStringLiteral("Laser du bureau");
    setup.resolution = 600;
    // The page size itself stays an upright A4; the orientation is held by the layout, and that is
    // where "paysage" and the landscape flag have to come from.
    setup.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
    CalibrationPageFacts facts = CalibrationFactsFor(setup, QDate(2027, 1, 4));
    EXPECT_EQ(facts.printer, "Laser du bureau (bureau)");
    EXPECT_EQ(facts.paper, "A4 paysage");
    EXPECT_EQ(facts.dotsPerInch, 600);
    EXPECT_EQ(facts.date, "4 janvier 2027");
    EXPECT_TRUE(facts.landscape);

    // Without a description the queue's name stands alone, with no empty parentheses around or
    // after it.
    setup.queueInfo.clear();
    setup.layout.setOrientation(QPageLayout::Portrait);
    // The first of a month is written "1er", unlike the plain 4 above, and the month's accent must
    // survive into UTF-8.
    facts = CalibrationFactsFor(setup, QDate(2027, 8, 1));
    EXPECT_EQ(facts.printer, "bureau");
    EXPECT_EQ(facts.paper, "A4 portrait");
    EXPECT_EQ(facts.date, "1er août 2027");
    EXPECT_FALSE(facts.landscape);
}

TEST(CalibrationTest, ALyingPageTakesTheFactorsSwappedAndTurningBackGivesThemAgain)
{
    const Calibration paper{1.003, 0.997};
    const Calibration portrait = TurnedFor(paper, QPageLayout::Portrait);
    EXPECT_DOUBLE_EQ(portrait.horizontal, 1.003);
    EXPECT_DOUBLE_EQ(portrait.vertical, 0.997);
    const Calibration lying = TurnedFor(paper, QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(lying.horizontal, 0.997);
    EXPECT_DOUBLE_EQ(lying.vertical, 1.003);
    const Calibration back = TurnedFor(lying, QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(back.horizontal, 1.003);
    EXPECT_DOUBLE_EQ(back.vertical, 0.997);
}

TEST(CalibrationTest, TransformScalesAboutTheAreaCentre)
{
    // The centre of this area is (2000, 3000), the one point that must not move. The corner at the
    // origin goes to 2000 - 2020 = -20 across and 3000 - 2985 = 15 down: enlarged in one
    // direction, shrunk in the other.
    const QTransform t = CalibrationTransform(Calibration{1.01, 0.995}, QRectF(0, 0, 4000, 6000));
    EXPECT_EQ(t.map(QPointF(2000, 3000)), QPointF(2000, 3000));
    const QPointF corner = t.map(QPointF(0, 0));
    EXPECT_DOUBLE_EQ(corner.x(), 2000 - 2000 * 1.01);
    EXPECT_DOUBLE_EQ(corner.y(), 3000 - 3000 * 0.995);
    // A scale and a shift only: no rotation, shear or perspective, each
    // direction stretched by its own factor.
    EXPECT_EQ(t.type(), QTransform::TxScale);
    EXPECT_DOUBLE_EQ(t.m11(), 1.01);
    EXPECT_DOUBLE_EQ(t.m22(), 0.995);
}

// The tests of this fixture share the same settings, so both queue names are erased before each
// one; otherwise a calibration left by one test would be found by the next. Erasing a queue that
// has no entry must therefore not throw.
class CalibrationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.erase(QStringLiteral("laser"));
        m_store.erase(QStringLiteral("jet"));
    }
    CalibrationStore m_store;
};

TEST_F(CalibrationStoreTest, KeepsEachQueueApartUntilErased)
{
    EXPECT_FALSE(m_store.find(QStringLiteral("laser")));
    m_store.store(QStringLiteral("laser"), Calibration{1.003, 0.997});
    m_store.store(QStringLiteral("jet"), Calibration{0.98, 1.01});

    const CalibrationStore another; // as a later run of the program would read it
    const auto laser = another.find(QStringLiteral("laser"));
    ASSERT_TRUE(laser);
    EXPECT_DOUBLE_EQ(laser->horizontal, 1.003);
    EXPECT_DOUBLE_EQ(laser->vertical, 0.997);

    m_store.erase(QStringLiteral("laser"));
    // This store was built before the erasure, which went through the other object, so a lookup
    // has to reflect the settings as they are now and not a copy taken at construction.
    EXPECT_FALSE(another.find(QStringLiteral("laser")));
    const auto jet = another.find(QStringLiteral("jet"));
    ASSERT_TRUE(jet);
    EXPECT_DOUBLE_EQ(jet->horizontal, 0.98);
}

TEST_F(CalibrationStoreTest, AnEntryOutsideTheAcceptedRangeIsNone)
{
    // Storing accepts the value without throwing; it is the lookup that discards it. A factor of
    // 1.5 is far from what accepted measures can give, about 0.909 (180 / 198) to 1.111 (180 /
    // 162).
    m_store.store(QStringLiteral("laser"), Calibration{1.5, 1.0});
    EXPECT_FALSE(m_store.find(QStringLiteral("laser")));
    // An empty queue name has no calibration either.
    EXPECT_FALSE(m_store.find(QString()));
}

// The factors are the paper's as it comes out in portrait: a landscape page
// runs its x along the paper's length, so it takes them the other way round.
TEST_F(CalibrationStoreTest, APageTakesItsQueuesFactorsTurnedWithIt)
{
    m_store.store(QStringLiteral("laser"), Calibration{1.003, 0.997});
    QueueFacts facts;
    facts.name = QStringLiteral("laser");
    facts.papers.push_back({QStringLiteral("iso_a4_210x297mm"), QPageSize(QPageSize::A4), {}});
    // An index into the papers list, here its single entry.
    facts.defaultPaper = 0;

    struct Row {
        QPageLayout::Orientation orientation;
        double horizontal, vertical;
    };
    for (const Row &row :
         {Row{QPageLayout::Portrait, 1.003, 0.997}, Row{QPageLayout::Landscape, 0.997, 1.003}}) {
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = facts.name;
        destination.layout = QPageLayout(QPageSize(QPageSize::A4), row.orientation, QMarginsF());
        // The calibration is not handed over: the set-up has to look it up in the stored settings
        // by the queue's name, then turn it to the orientation of the destination's layout.
        const PageSetup setup = MakePageSetup(destination, &facts);
        ASSERT_TRUE(setup.calibration) << row.orientation;
        EXPECT_DOUBLE_EQ(setup.calibration->horizontal, row.horizontal) << row.orientation;
        EXPECT_DOUBLE_EQ(setup.calibration->vertical, row.vertical) << row.orientation;
    }

    // The same facts under another name: the paper still matches, so the missing calibration can
    // only be due to the queue.
    facts.name = QStringLiteral("jet"); // no calibration stored
    PrintDestination other;
    other.kind = PrintDestination::Kind::Queue;
    other.name = facts.name;
    EXPECT_FALSE(MakePageSetup(other, &facts).calibration);
}

// ---- A store that cannot be written ---------------------------------------------

using test::FactorsOnDisk;
using test::Unwritable;
using test::UnwritableSettings;

const QString kLaser = QStringLiteral("laser");

// The failure's text, or "" when the call did not throw.
std::string FailureOf(const std::function<void()> &call)
{
    // Only this exception type is turned into text. Another one passes through and GoogleTest
    // reports it as a failure of the test.
    try {
        call();
    } catch (const OutputFailure &failure) {
        return failure.what();
    }
    return {};
}

// The verb follows an elided "d'", so it has to begin with a vowel, as "enregistrer" and "effacer"
// do. The closing full stop belongs to the sentence here, not to the system's error text.
std::string Expected(const char *verb, const UnwritableSettings &place)
{
    // The three values are given in a single arg call, which substitutes them in one pass; chained
    // calls would also replace a "%3" that happened to be in the file's path.
    return (QStringLiteral("Impossible d'%1 l'étalonnage dans «\u00a0%2\u00a0»\u00a0: %3.")
                .arg(QString::fromLatin1(verb), place.file(),
                     FrenchSystemError(place.expectedError())))
        .toStdString();
}

class UnwritableStoreTest : public ::testing::TestWithParam<Unwritable> { };
class KeptUnwritableStoreTest : public ::testing::TestWithParam<Unwritable> { };

// Nothing was kept there: a new calibration fails, says where and why, and
// the queue is still without one.
TEST_P(UnwritableStoreTest, ANewCalibrationFailsNamingTheFileAndTheReason)
{
    UnwritableSettings place(GetParam());
    // Where the unwritable place could not be set up, the test is reported as skipped with the
    // reason, since a pass would prove nothing.
    if (!place.ready())
        GTEST_SKIP() << place.whyNot().toStdString();
    CalibrationStore store;
    EXPECT_EQ(FailureOf([&] {
                  store.store(kLaser, Calibration{1.003, 0.997});
              }),
              Expected("enregistrer", place));
    EXPECT_FALSE(store.find(kLaser));
    // A fresh store is asked as well as the one that failed, and then the file itself: the refused
    // factors must not linger in memory, in the settings or on disk.
    EXPECT_FALSE(CalibrationStore().find(kLaser));
    double h = 0, v = 0;
    EXPECT_FALSE(FactorsOnDisk(place.file(), kLaser, h, v));
}

// A calibration was kept before the folder became unwritable: replacing or
// erasing it fails, and what is read is still what the file holds.
TEST_P(KeptUnwritableStoreTest, AKeptCalibrationStaysAsTheFileHoldsIt)
{
    CalibrationStore store;
    // The callback saves the factors through a store built before the settings were moved here,
    // and they are later expected in this place's file. The store must therefore find the
    // settings' location when it is used, not when it is constructed.
    UnwritableSettings place(GetParam(), [&] { store.store(kLaser, Calibration{1.003, 0.997}); });
    if (!place.ready())
        GTEST_SKIP() << place.whyNot().toStdString();

    EXPECT_EQ(FailureOf([&] {
                  store.store(kLaser, Calibration{0.98, 1.02});
              }),
              Expected("enregistrer", place));
    EXPECT_EQ(FailureOf([&] { store.erase(kLaser); }), Expected("effacer", place));

    double h = 0, v = 0;
    // The file is the reference: it must still hold the first factors, 1.003 and 0.997, after both
    // refusals, and the lookup is then compared with what was read from it.
    ASSERT_TRUE(FactorsOnDisk(place.file(), kLaser, h, v));
    EXPECT_DOUBLE_EQ(h, 1.003);
    EXPECT_DOUBLE_EQ(v, 0.997);
    const auto read = CalibrationStore().find(kLaser);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->horizontal, h);
    EXPECT_DOUBLE_EQ(read->vertical, v);
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritableStoreTest,
                         ::testing::Values(Unwritable::BelowAFile, Unwritable::ReadOnlyFolder,
                                           Unwritable::FullDisk),
                         [](const auto &info) { return std::string(test::NameOf(info.param)); });
// Nothing can be kept below a file.
INSTANTIATE_TEST_SUITE_P(Places, KeptUnwritableStoreTest,
                         ::testing::Values(Unwritable::ReadOnlyFolder, Unwritable::FullDisk),
                         [](const auto &info) { return std::string(test::NameOf(info.param)); });

// A read-only file in a writable folder: as root it is replaced, as a user
// it is not. Either way what is read is what the file holds, and a failure
// is said.
TEST(CalibrationStoreFileTest, AReadOnlyFileAndWhatIsReadAgree)
{
    // Declared before the object that redirects the settings into it. Locals are destroyed in
    // reverse order, so the folder still exists when the redirection ends.
    QTemporaryDir home;
    const test::SettingsMovedTo moved(home.path());
    CalibrationStore store;
    // This first save creates the file; there would be nothing to make read-only below without it.
    store.store(kLaser, Calibration{1.003, 0.997});
    const QString file = home.filePath(QStringLiteral("Galbures/Galbures.conf"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));

    const std::string failure = FailureOf([&] { store.store(kLaser, Calibration{0.98, 1.02}); });
    double h = 0, v = 0;
    ASSERT_TRUE(FactorsOnDisk(file, kLaser, h, v));
    const auto read = CalibrationStore().find(kLaser);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->horizontal, h);
    EXPECT_DOUBLE_EQ(read->vertical, v);
    // Silence is accepted only if the new factor really reached the file. With a failure, the old
    // factor must still be there and the text must name the file; its reason is left free here.
    if (failure.empty()) {
        EXPECT_DOUBLE_EQ(h, 0.98) << "replaced without a word";
    } else {
        EXPECT_DOUBLE_EQ(h, 1.003);
        EXPECT_NE(failure.find(QDir::toNativeSeparators(file).toStdString()), std::string::npos)
            << failure;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// A settings file QSettings cannot read (written over by hand, damaged):
// storing says so, and what is read afterwards is what the file holds.
TEST(CalibrationStoreFileTest, AnUnreadableFileAndWhatIsReadAgree)
{
    QTemporaryDir home;
    const test::SettingsMovedTo moved(home.path());
    const QString file = home.filePath(QStringLiteral("Galbures/Galbures.conf"));
    // Opening a QFile for writing does not create missing parent folders, so the settings' folder
    // is made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    {
        // The inner block closes the file at its end, which flushes the buffered bytes before the
        // store opens it.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("[Etalonnage\n\xff\xfe=\x01\x02\n[[[\n");
    }
    CalibrationStore store;
    const std::string failure = FailureOf([&] { store.store(kLaser, Calibration{0.98, 1.02}); });
    EXPECT_EQ(failure, "Impossible d'enregistrer l'étalonnage dans «\u00a0" +
                           QDir::toNativeSeparators(file).toStdString() +
                           "\u00a0»\u00a0: son contenu est illisible.");
    double h = 0, v = 0;
    const bool onDisk = FactorsOnDisk(file, kLaser, h, v);
    const auto read = CalibrationStore().find(kLaser);
    // Whether factors can be found in such a file is left open; the file and the lookup only have
    // to agree, both with a value or both without.
    EXPECT_EQ(onDisk, read.has_value());
    if (onDisk && read) {
        EXPECT_DOUBLE_EQ(read->horizontal, h);
        EXPECT_DOUBLE_EQ(read->vertical, v);
    }
}

// Same sentence as the overload above, for a plain path and a fixed UTF-8 reason instead of a
// system error.
std::string Expected(const char *verb, const QString &file, const char *reason)
{
    return (QStringLiteral("Impossible d'%1 l'étalonnage dans «\u00a0%2\u00a0»\u00a0: %3.")
                .arg(QString::fromLatin1(verb), QDir::toNativeSeparators(file),
                     QString::fromUtf8(reason)))
        .toStdString();
}

QByteArray BytesOf(const QString &file)
{
    QFile in(file);
    // The marker keeps a file that cannot be opened distinct from an empty one, so a comparison
    // with the expected contents shows which happened.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<unreadable>");
}

// A settings file QSettings cannot read whole is never written over: not
// emptied, not rewritten with only what could be read, not through a link.
struct UnreadableCase {
    const char *name;
    QByteArray contents;
    bool throughLink; // Galbures.conf is a link to a file of these contents
};

void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.name; }

// Writes the row's contents where the settings file is expected, or into a file outside that
// folder with a link in its place. A fatal failure in SetUp keeps the test body from running on a
// half-made set-up.
class UnreadableSettingsTest : public ::testing::TestWithParam<UnreadableCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_file).path()));
        const QString written = GetParam().throughLink ? m_notes : m_file;
        QFile out(written);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(GetParam().contents), GetParam().contents.size());
        // Closed here so that the bytes are on disk before the store or the link reaches them.
        out.close();
        if (GetParam().throughLink) {
            ASSERT_TRUE(QFile::link(m_notes, m_file));
        }
    }

    void ExpectKept()
    {
        // The target of a link is read by its own path. If the settings were saved by renaming a
        // new file over the link, these bytes would be intact, which is why the link itself is
        // checked next.
        EXPECT_EQ(BytesOf(GetParam().throughLink ? m_notes : m_file), GetParam().contents);
        if (GetParam().throughLink) {
            EXPECT_EQ(QFileInfo(m_file).symLinkTarget(), m_notes);
        }
        // Nothing left beside it either.
        EXPECT_EQ(QDir(QFileInfo(m_file).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Galbures.conf")});
    }

    QTemporaryDir m_home;
    // Members are initialised in the order of their declaration, so the folder has to stay above
    // this line and above the paths built from it.
    const test::SettingsMovedTo m_moved{m_home.path()};
    const QString m_file = m_home.filePath(QStringLiteral("Galbures/Galbures.conf"));
    // Beside the settings' folder, not inside it, so the listing of that folder shows
    // Galbures.conf alone in either case.
    const QString m_notes = m_home.filePath(QStringLiteral("notes.txt"));
};

TEST_P(UnreadableSettingsTest, StoringOrErasingSaysSoAndLeavesTheFileAsItWas)
{
    CalibrationStore store;
    EXPECT_EQ(FailureOf([&] {
                  store.store(kLaser, Calibration{0.98, 1.02});
              }),
              Expected("enregistrer", m_file, "son contenu est illisible"));
    // Checked after each call, so that a change made by storing is not put down to erasing.
    ExpectKept();
    EXPECT_EQ(FailureOf([&] { store.erase(kLaser); }),
              Expected("effacer", m_file, "son contenu est illisible"));
    ExpectKept();
    // What is read is what the file holds, not the refused change.
    double h = 0, v = 0;
    // Some contents may still yield factors: one row has a good pair for this queue, 1.003 and
    // 0.997, next to a line without an equals sign. Those may be read, but never the refused 0.98
    // and 1.02.
    const bool onDisk = FactorsOnDisk(m_file, kLaser, h, v);
    const auto read = CalibrationStore().find(kLaser);
    ASSERT_EQ(read.has_value(), onDisk);
    if (read) {
        EXPECT_DOUBLE_EQ(read->horizontal, h);
        EXPECT_DOUBLE_EQ(read->vertical, v);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettingsTest,
    ::testing::Values(
        UnreadableCase{"PlainText", "Colle à bois : 2 pots\nRabot n° 5 à affûter\n", false},
        UnreadableCase{"LinkToNotes", "Colle à bois : 2 pots\nRabot n° 5 à affûter\n", true},
        UnreadableCase{"OneBadLineAmongGoodOnes",
                       "[Etalonnage]\nlaser\\horizontal=1.003\nlaser\\vertical=0.997\n"
                       "une ligne sans signe égal\njet\\horizontal=0.98\n",
                       false},
        UnreadableCase{"Damaged", "[Etalonnage\n\xff\xfe=\x01\x02\n[[[\n", false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- A FIFO in the settings' place ----------------------------------------------

constexpr auto kHangAfter = std::chrono::seconds(5);

// Runs `call` on a thread of its own and waits a bounded time for it. A call
// stuck opening the FIFO for reading is set free (a writer opens the FIFO
// and closes it, which gives the reader an end of file), so that the test
// fails rather than hangs.
template <typename Result>
Result WithinBoundedTime(const QString &fifo, std::function<Result()> call)
{
    // The async policy is needed: a deferred call would run only inside get(), on this thread, and
    // the timed waits would never report it ready.
    std::future<Result> done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(kHangAfter) != std::future_status::ready) {
        // A non-fatal failure, since the fatal assertions return void and this function has to
        // return a result. It also lets the loop below go on to free the thread.
        ADD_FAILURE() << "blocked on the FIFO";
        const QByteArray name = QFile::encodeName(fifo);
        // A call may open the FIFO more than once, so freeing it is repeated. Each turn waits up
        // to 100 ms; turns 0 to 100 try a writer, and the next one gives up, after roughly ten
        // seconds.
        for (int tries = 0;
             done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++tries) {
            // Returning would not help: the destructor of a future made by std::async waits for
            // its thread. _Exit ends the process without running destructors.
            if (tries > 100)
                std::_Exit(EXIT_FAILURE); // still blocked: end the run, not hang it
            // With O_NONBLOCK, opening for writing fails at once when no reader has the FIFO open,
            // instead of blocking this thread too; the loop then tries again.
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    }
    // Gives the call's result, or rethrows here an exception that left it on the other thread.
    return done.get();
}

struct FifoCase {
    const char *name;
    const char *fifo; // under the settings' folder
    // May contain %1, filled in by the test with the FIFO's path, which is known only once the
    // temporary folder exists.
    const char *reason;
};

void PrintTo(const FifoCase &c, std::ostream *os) { *os << c.name; }

class SettingsFifoTest : public ::testing::TestWithParam<FifoCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_file).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0) << std::strerror(errno);
    }
    QTemporaryDir m_home;
    const test::SettingsMovedTo m_moved{m_home.path()};
    const QString m_file = m_home.filePath(QStringLiteral("Galbures/Galbures.conf"));
    // GoogleTest sets the parameter before it constructs the fixture, so it can be used in a
    // member initialiser. In the first row this path is the settings file's own; in the second the
    // settings file does not exist.
    const QString m_fifo =
        m_home.filePath(QStringLiteral("Galbures/")) + QString::fromUtf8(GetParam().fifo);
};

// What a print reads, and what OK writes in the calibration dialog: neither
// waits on the FIFO, and the FIFO stays a FIFO.
TEST_P(SettingsFifoTest, IsNeitherReadNorWrittenAndTheStoreSaysWhy)
{
    // The result type is written out because it cannot be deduced from a lambda passed as a
    // std::function.
    const std::optional<Calibration> found = WithinBoundedTime<std::optional<Calibration>>(
        m_fifo, [] { return CalibrationStore().find(kLaser); });
    EXPECT_FALSE(found);
    QString reason = QString::fromUtf8(GetParam().reason);
    // Calling arg on a text with no place marker makes Qt print a warning, so the reason without a
    // path is left as it is.
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(QDir::toNativeSeparators(m_fifo));
    EXPECT_EQ(
        WithinBoundedTime<std::string>(
            m_fifo,
            [] {
                // The exception is caught on the thread that runs the store, and only its text
                // crosses back.
                return FailureOf([] { CalibrationStore().store(kLaser, Calibration{0.98, 1.02}); });
            }),
        Expected("enregistrer", m_file, reason.toUtf8().constData()));
    // Erasing is refused as well, although no calibration is stored for the queue.
    EXPECT_EQ(WithinBoundedTime<std::string>(
                  m_fifo, [] { return FailureOf([] { CalibrationStore().erase(kLaser); }); }),
              Expected("effacer", m_file, reason.toUtf8().constData()));
    // The keyword is required, since a function has the same name as the structure. lstat examines
    // the entry itself and does not follow a link put in its place.
    struct stat status { };
    ASSERT_EQ(::lstat(QFile::encodeName(m_fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Fifos, SettingsFifoTest,
    ::testing::Values(FifoCase{"TheFile", "Galbures.conf", "ce n'est pas un fichier ordinaire"},
                      // QSettings takes this lock beside the file while writing it.
                      FifoCase{"ItsLock", "Galbures.conf.lock",
                               "son verrou «\u00a0%1\u00a0» n'est pas un fichier ordinaire"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures
