// The calibration's arithmetic, its texts and its store. The store is the
// user's settings, here in a folder of the test's own.

#include "Calibration.h"
#include "PageSetup.h"
#include "SheetFailure.h"

#include <QCoreApplication>
#include <QPointF>

#include <gtest/gtest.h>

#include <string>

namespace galbures {
namespace {

TEST(CalibrationTest, FactorsAreNominalOverMeasured)
{
    const Calibration c = CalibrationFromMeasures(180, 178.2, 250, 251.25);
    EXPECT_DOUBLE_EQ(c.horizontal, 180 / 178.2);
    EXPECT_DOUBLE_EQ(c.vertical, 250 / 251.25);
}

struct RefusedCase {
    const char *name;
    double horizontalMeasured, verticalMeasured;
    std::string message;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedMeasureTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMeasureTest, SaysWhichBarAndWhy)
{
    const RefusedCase &c = GetParam();
    try {
        CalibrationFromMeasures(180, c.horizontalMeasured, 250, c.verticalMeasured);
        FAIL() << "accepted";
    } catch (const SheetFailure &failure) {
        EXPECT_EQ(failure.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Misread, RefusedMeasureTest,
    ::testing::Values(
        RefusedCase{"HorizontalTooShort", 161.9, 250,
                    "La longueur mesurée de la barre horizontale (161,9 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (180,0 mm)\u00a0: vérifiez la lecture de la règle."},
        RefusedCase{"VerticalTooLong", 180, 275.1,
                    "La longueur mesurée de la barre verticale (275,1 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (250,0 mm)\u00a0: vérifiez la lecture de la règle."},
        RefusedCase{"ZeroLength", 0, 250,
                    "La longueur mesurée de la barre horizontale (0,0 mm) s'écarte de plus "
                    "de 10\u00a0% de sa longueur nominale (180,0 mm)\u00a0: vérifiez la lecture de la règle."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CalibrationTest, BoundsOfTheAcceptedRangeAreAccepted)
{
    EXPECT_NO_THROW(CalibrationFromMeasures(180, 162, 250, 275));
    EXPECT_NO_THROW(CalibrationFromMeasures(180, 198, 250, 225));
}

TEST(CalibrationTest, TextNamesBothFactorsInFrenchOrNone)
{
    EXPECT_EQ(CalibrationText(Calibration{1.003, 0.997}).toStdString(),
              "Étalonnage\u00a0: horizontal 100,30\u00a0%, vertical 99,70\u00a0%");
    EXPECT_EQ(CalibrationText(std::nullopt).toStdString(), "Étalonnage\u00a0: aucun");
}

TEST(CalibrationTest, TransformScalesAboutTheAreaCentre)
{
    const QTransform t = CalibrationTransform(Calibration{1.01, 0.995}, QRectF(0, 0, 4000, 6000));
    EXPECT_EQ(t.map(QPointF(2000, 3000)), QPointF(2000, 3000));
    const QPointF corner = t.map(QPointF(0, 0));
    EXPECT_DOUBLE_EQ(corner.x(), 2000 - 2000 * 1.01);
    EXPECT_DOUBLE_EQ(corner.y(), 3000 - 3000 * 0.995);
    EXPECT_TRUE(t.isAffine());
    EXPECT_DOUBLE_EQ(t.m12(), 0.0);
    EXPECT_DOUBLE_EQ(t.m21(), 0.0);
}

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
    EXPECT_FALSE(another.find(QStringLiteral("laser")));
    const auto jet = another.find(QStringLiteral("jet"));
    ASSERT_TRUE(jet);
    EXPECT_DOUBLE_EQ(jet->horizontal, 0.98);
}

TEST_F(CalibrationStoreTest, AnEntryOutsideTheAcceptedRangeIsNone)
{
    m_store.store(QStringLiteral("laser"), Calibration{1.5, 1.0});
    EXPECT_FALSE(m_store.find(QStringLiteral("laser")));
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
    facts.defaultPaper = 0;

    struct Row {
        QPageLayout::Orientation orientation;
        double horizontal, vertical;
    };
    for (const Row &row : {Row{QPageLayout::Portrait, 1.003, 0.997},
                           Row{QPageLayout::Landscape, 0.997, 1.003}}) {
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = facts.name;
        destination.layout =
            QPageLayout(QPageSize(QPageSize::A4), row.orientation, QMarginsF());
        const PageSetup setup = MakePageSetup(destination, &facts);
        ASSERT_TRUE(setup.calibration) << row.orientation;
        EXPECT_DOUBLE_EQ(setup.calibration->horizontal, row.horizontal) << row.orientation;
        EXPECT_DOUBLE_EQ(setup.calibration->vertical, row.vertical) << row.orientation;
    }

    facts.name = QStringLiteral("jet"); // no calibration stored
    PrintDestination other;
    other.kind = PrintDestination::Kind::Queue;
    other.name = facts.name;
    EXPECT_FALSE(MakePageSetup(other, &facts).calibration);
}

} // namespace
} // namespace galbures
