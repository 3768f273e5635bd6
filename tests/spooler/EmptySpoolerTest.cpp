// A spooler without any queue: the printer failure is all the user gets,
// and it comes before the radii are even looked at.

#include "SpoolerSupport.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <gtest/gtest.h>

namespace galbures::test {
namespace {

struct NoPrinterCase {
    const char *name;
    std::int32_t minimum, maximum, step;
};

void PrintTo(const NoPrinterCase &c, std::ostream *os) { *os << c.name; }

class EmptySpoolerTest : public ::testing::TestWithParam<NoPrinterCase> { };

TEST_P(EmptySpoolerTest, ReportsNoDefaultPrinterAndMakesNoJob)
{
    ASSERT_TRUE(QueueNames().empty()) << "the empty spooler has queues";
    const NoPrinterCase &c = GetParam();

    Printer printer;
    SheetParameters sheet;
    FakeInputs inputs(c.minimum, c.maximum, c.step, false);
    RecordingNotice notice;
    EXPECT_FALSE(PrintCommand(printer, sheet, inputs, notice).run());

    EXPECT_EQ(notice.texts,
              std::vector<std::string>{"Erreur ! Aucune imprimante par défaut sélectionnée"});
    EXPECT_FALSE(printer.jobInProgress());
    EXPECT_EQ(CountAllJobs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(NoPrinter, EmptySpoolerTest,
                         ::testing::Values(NoPrinterCase{"DefaultSheet", 10, 50, 1},
                                           // The printer is asked first: no zero-radius message.
                                           NoPrinterCase{"ZeroRadius", 0, 50, 1},
                                           NoPrinterCase{"StepZero", 10, 50, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
