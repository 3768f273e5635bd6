#pragma once

// What the benchmarks feed the program in place of the parameter window and
// the message box: the tests' stand-ins (WindowFakes.h), on the sheets below.

#include "PdfFilePrintDestination.h"
#include "Printer.h"
#include "SheetInputs.h"
#include "WindowFakes.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace galbures::bench {

// The sheets every benchmark compares: the window's start values and the
// largest the fields allow.
struct Sheet {
    std::int32_t minimum;
    std::int32_t maximum;
    bool millimetres;
};
constexpr Sheet kDefaultSheet{10, 50, false};
constexpr Sheet kLargestSheet{1, 10000, true};

// Fonts, PDF writing and windows need an application, not a display.
inline void UseOffscreenPlatformUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Google Benchmark's own main, for a program that has made its application.
inline int RunBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main() of a benchmark program that draws with Qt: the offscreen
// platform unless another is set, its `Application` (QApplication where
// widgets are made, else QGuiApplication), then Google Benchmark's own main.
// A program that must make something first, and keep it while the
// benchmarks run, gives `around`: it is called once the application is
// made, with the arguments the application left and the benchmarks' run,
// and returns the program's status.
template <typename Application>
int BenchmarkMain(
    int argc, char **argv,
    const std::function<int(int argc, char **argv, const std::function<int()> &run)> &around = {})
{
    UseOffscreenPlatformUnlessSet();
    Application application(argc, argv);
    const std::function<int()> run = [&argc, argv] { return RunBenchmarks(argc, argv); };
    return around ? around(argc, argv, run) : run();
}

// The window's fields set to `sheet`, with a step of 1.
inline test::FakeInputs InputsOf(const Sheet &sheet)
{
    return test::FakeInputs(sheet.minimum, sheet.maximum, 1, sheet.millimetres);
}

// The last message the user would have seen; empty when there was none.
inline const std::string &LastAlert(const test::RecordingNotice &notice)
{
    static const std::string none;
    return notice.texts.empty() ? none : notice.texts.back();
}

// An A4 PDF file (drawn at 1200 dpi) with the given margins, in points.
inline PrintDestination A4PdfFile(const QString &path, const QMarginsF &marginsPt = {})
{
    return test::PdfFilePrintDestination(path, QPageLayout(QPageSize(QPageSize::A4),
                                                           QPageLayout::Portrait, marginsPt,
                                                           QPageLayout::Point));
}

// The machine's load over the last minute, as the kernel counts it.
inline double LoadAverage()
{
    double load = -1;
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// Cases measured side by side: each iteration is one round that runs every
// case once, in turn, so that the load of a shared machine weighs on all
// alike; the ratios asked for are taken round by round. Reports, per case,
// its time's minimum, median and maximum (NAME_ms_min, ...), each ratio's
// (NAME_per_OTHER_min, ...), and the load average before and after.
class SideBySide {
public:
    using Case = std::pair<std::string, std::function<bool()>>;

    // A case returns false when it failed.
    explicit SideBySide(std::vector<Case> cases)
        : m_cases(std::move(cases))
        , m_ms(m_cases.size())
    { }

    // Reports case `numerator`'s time over case `denominator`'s.
    void compare(std::size_t numerator, std::size_t denominator)
    {
        m_ratios.emplace_back(numerator, denominator);
    }

    // Runs the rounds of `state`; `between` runs after each case, untimed.
    void run(benchmark::State &state, const std::function<void()> &between = {})
    {
        const double loadBefore = LoadAverage();
        for (auto _ : state) {
            for (std::size_t i = 0; i < m_cases.size(); ++i) {
                const auto start = std::chrono::steady_clock::now();
                const bool done = m_cases[i].second();
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - start;
                if (!done) {
                    state.SkipWithError((m_cases[i].first + " failed").c_str());
                    return;
                }
                m_ms[i].push_back(took.count());
                state.PauseTiming();
                if (between)
                    between();
                state.ResumeTiming();
            }
        }
        for (std::size_t i = 0; i < m_cases.size(); ++i)
            report(state, m_cases[i].first + "_ms", m_ms[i]);
        for (const auto &[numerator, denominator] : m_ratios) {
            std::vector<double> ratios;
            for (std::size_t round = 0; round < m_ms[numerator].size(); ++round)
                ratios.push_back(m_ms[numerator][round] / m_ms[denominator][round]);
            report(state, m_cases[numerator].first + "_per_" + m_cases[denominator].first, ratios);
        }
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = LoadAverage();
    }

private:
    static void report(benchmark::State &state, const std::string &name, std::vector<double> values)
    {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        state.counters[name + "_min"] = values.front();
        state.counters[name + "_median"] = median;
        state.counters[name + "_max"] = values.back();
    }

    std::vector<Case> m_cases;
    std::vector<std::vector<double>> m_ms;
    std::vector<std::pair<std::size_t, std::size_t>> m_ratios;
};

} // namespace galbures::bench
