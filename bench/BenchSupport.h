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

#include <cstdint>
#include <string>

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

} // namespace galbures::bench
