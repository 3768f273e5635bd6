// One question to the private spooler's real queue, as the program asks it
// and as plain libcups asks it: the queue's attributes (the answer every
// page set-up reads), and the queue's driver facts from its PPD.

#include "PrivateSpooler.h"
#include "BenchSupport.h"

#include "QueueFacts.h"
#include "cups/CupsQueue.h"

#include <QCoreApplication>
#include <QString>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

// libcups' PPD reader, deprecated with PPDs themselves, is what the spooler's
// filters use for these queues.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace galbures {
namespace {

using bench::PrivateSpooler;

const QString kQueue = QString::fromLatin1(PrivateSpooler::kDefaultQueue);

void BM_QueueAttributesGalbures(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadQueueFacts(kQueue));
}

// The same attributes asked with cupsDoRequest on a connection of its own
// with no timeout: libcups' own pace.
void BM_QueueAttributesCupsDoRequest(benchmark::State &state)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", PrivateSpooler::kDefaultQueue);
    for (auto _ : state) {
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 3000, nullptr);
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      kQueueFactAttributeCount, nullptr, kQueueFactAttributes);
        ipp_t *response = cupsDoRequest(http, request, "/printers/galbures");
        if (!response) {
            state.SkipWithError(cupsLastErrorString());
            httpClose(http);
            return;
        }
        benchmark::DoNotOptimize(ippLength(response));
        ippDelete(response);
        httpClose(http);
    }
}

// The driver facts of a print's page set-up, as the program reads them:
// the PPD fetched whole and parsed, as for the first command on a queue...
void BM_DriverFactsFetchedGalbures(benchmark::State &state)
{
    for (auto _ : state) {
        ForgetDriverFiles();
        benchmark::DoNotOptimize(ReadDriverFacts(kQueue));
    }
}

// ... and kept from an earlier command, revalidated by one conditional
// request that the spooler answers "not modified".
void BM_DriverFactsRevalidatedGalbures(benchmark::State &state)
{
    ForgetDriverFiles();
    ReadDriverFacts(kQueue);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDriverFacts(kQueue));
}

// The PPD fetched into a file and parsed whole by libcups, every time.
void BM_DriverFactsCupsGetPpd(benchmark::State &state)
{
    for (auto _ : state) {
        const char *file = cupsGetPPD(PrivateSpooler::kDefaultQueue);
        if (!file) {
            state.SkipWithError(cupsLastErrorString());
            return;
        }
        ppd_file_t *ppd = ppdOpenFile(file);
        benchmark::DoNotOptimize(ppd);
        ppdClose(ppd);
        ::unlink(file);
    }
}

// Real time: most of it is spent waiting for the spooler's answers.
BENCHMARK(BM_QueueAttributesGalbures)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QueueAttributesCupsDoRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DriverFactsFetchedGalbures)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DriverFactsRevalidatedGalbures)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DriverFactsCupsGetPpd)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace galbures

int main(int argc, char **argv)
{
    // Before anything asks libcups for a printer.
    galbures::bench::PrivateSpooler spooler(GALBURES_BENCH_SPOOLER_DIR);
    QCoreApplication application(argc, argv);
    return galbures::bench::RunBenchmarks(argc, argv);
}
