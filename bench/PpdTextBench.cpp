// How long a PPD's French texts take to read, and how much of them stays:
// a single label of up to 6 MB, and a PPD of tens of thousands of choices
// of which only a few are asked for; and a whole PPD of thousands of
// choices and constraints read for its driver's facts.
#include "cups/CupsQueue.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace galbures {
namespace {

// The process's peak resident memory so far, megabytes.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QByteArray Header() { return "*PPD-Adobe: \"4.3\"\n*LanguageVersion: English\n"; }

bool Tray1(const PpdChoice &choice)
{
    return choice.first == QLatin1String("InputSlot") && choice.second == QLatin1String("Tray1");
}

// One translated label of state.range(0) bytes, of "<" that open a
// hexadecimal string and of ones that open none.
void longLabel(benchmark::State &state)
{
    QByteArray label;
    while (label.size() < state.range(0))
        label += "<E9><< <4";
    QByteArray ppd = Header() + "*fr.InputSlot Tray1/Bac " + label + ": \"\"\n";
    std::size_t kept = 0;
    for (auto _ : state) {
        QBuffer file(&ppd);
        file.open(QIODevice::ReadOnly);
        const auto texts = FrenchChoiceTexts(file, Tray1);
        kept = texts.empty() ? 0 : static_cast<std::size_t>(texts.begin()->second.size());
        benchmark::DoNotOptimize(texts);
    }
    state.SetBytesProcessed(state.iterations() * ppd.size());
    state.counters["kept_chars"] = static_cast<double>(kept);
}
BENCHMARK(longLabel)->Arg(64 << 10)->Arg(2 << 20)->Arg(6 << 20)->Unit(benchmark::kMillisecond);

// state.range(0) translated choices, one of them asked for.
void manyChoices(benchmark::State &state)
{
    QByteArray ppd = Header();
    for (int i = 0; i < state.range(0); ++i)
        ppd += "*fr.InputSlot Tray" + QByteArray::number(i) + "/Bac num<E9>ro " +
               QByteArray::number(i) + ": \"\"\n";
    std::size_t kept = 0;
    for (auto _ : state) {
        QBuffer file(&ppd);
        file.open(QIODevice::ReadOnly);
        const auto texts = FrenchChoiceTexts(file, Tray1);
        kept = texts.size();
        benchmark::DoNotOptimize(texts);
    }
    state.SetBytesProcessed(state.iterations() * ppd.size());
    state.counters["kept_texts"] = static_cast<double>(kept);
    state.counters["ppd_mb"] = ppd.size() / 1e6;
    state.counters["peak_mb"] = PeakMegabytes();
}
BENCHMARK(manyChoices)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A whole PPD read for its driver's facts: state.range(0) resolutions, as
// many trays, and as many constraints between trays and an installable
// option.
void driverFile(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
                     "*LanguageEncoding: ISOLatin1\n*ModelName: \"Bench\"\n*NickName: \"Bench\"\n"
                     "*OpenGroup: InstallableOptions\n*OpenUI *Feeder: PickOne\n"
                     "*DefaultFeeder: None\n*Feeder None: \"\"\n*Feeder One: \"\"\n"
                     "*CloseUI: *Feeder\n*CloseGroup: InstallableOptions\n"
                     "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                     "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                     "*OpenUI *Resolution: PickOne\n*DefaultResolution: 300dpi\n";
    for (int i = 0; i < count; ++i)
        ppd += "*Resolution " + QByteArray::number(300 + i) + "dpi: \"<</HWResolution[" +
               QByteArray::number(300 + i) + " " + QByteArray::number(300 + i) +
               "]>>setpagedevice\"\n";
    ppd += "*CloseUI: *Resolution\n*OpenUI *InputSlot: PickOne\n*DefaultInputSlot: Tray0\n";
    for (int i = 0; i < count; ++i)
        ppd += "*InputSlot Tray" + QByteArray::number(i) + "/Tray: \"\"\n";
    ppd += "*CloseUI: *InputSlot\n";
    for (int i = 1; i < count; ++i)
        ppd += "*UIConstraints: *Feeder None *InputSlot Tray" + QByteArray::number(i) + "\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ppd"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(ppd);
    file.close();
    std::size_t resolutions = 0, ruledOut = 0;
    for (auto _ : state) {
        const DriverFacts facts = ReadDriverFile(path);
        resolutions = facts.resolutions.size();
        ruledOut = facts.uninstalledSources.size();
    }
    state.counters["resolutions"] = static_cast<double>(resolutions);
    state.counters["trays_ruled_out"] = static_cast<double>(ruledOut);
}
BENCHMARK(driverFile)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace galbures

BENCHMARK_MAIN();
