#include "ArcSheet.h"
#include "DrawingSurface.h"
#include "SheetParameters.h"
#include "WindowFakes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace galbures {
namespace {

// Counts the calls and keeps nothing, so that only the sheet's own work is
// timed. Sizes are those of the 8-point label font at 1200 dpi.
class CountingSurface final : public DrawingSurface {
public:
    std::int32_t textHeight(const std::string &) override { return 150; }
    std::int32_t textWidth(const std::string &text) override
    {
        return 66 * static_cast<std::int32_t>(text.size());
    }
    void textOut(std::int32_t x, std::int32_t y, const std::string &text) override
    {
        ++labels;
        benchmark::DoNotOptimize(x + y + text.size());
    }
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override
    {
        ++arcs;
        benchmark::DoNotOptimize(x1 + y1 + x2 + y2 + x3 + y3 + x4 + y4);
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        benchmark::DoNotOptimize(x1 + y1 + x2 + y2);
    }

    long long labels = 0;
    long long arcs = 0;
};

void BM_DrawArcSheetLargest(benchmark::State &state)
{
    constexpr int kDotsPerInch = 1200;
    constexpr std::int32_t kPageWidth = 9321; // A4 less 18 pt a side, at 1200 dpi
    // The largest sheet the fields allow.
    const test::FakeInputs inputs(1, 10000, 1, true);
    SheetParameters sheet;
    sheet.PixelsPerMm = PixelsPerMmFor(kDotsPerInch);
    sheet.PixelsPerCm = PixelsPerCmFor(sheet.PixelsPerMm);
    sheet.MinRadius = inputs.minimumRadius();
    sheet.MaxRadius = inputs.maximumRadius();

    CountingSurface surface;
    for (auto _ : state)
        DrawArcSheet(surface, kPageWidth, sheet, inputs);
    state.counters["arcs"] = static_cast<double>(surface.arcs) / state.iterations();
    state.SetItemsProcessed(surface.arcs);
}
BENCHMARK(BM_DrawArcSheetLargest)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace galbures

BENCHMARK_MAIN();
