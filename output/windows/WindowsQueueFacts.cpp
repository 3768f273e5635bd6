// The printers, papers and resolutions on Windows, for the set-up dialog and
// for each command's page set-up, as Qt's print support reads them from the
// system's spooler.

#include "QueueFacts.h"

#include "Printer.h"
#include "PrinterFailure.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace galbures {

namespace {

QueueState stateOf(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Active:
        return QueueState::Printing;
    case QPrinter::Aborted:
    case QPrinter::Error:
        return QueueState::Stopped;
    case QPrinter::Idle:
        break;
    }
    return QueueState::Idle;
}

// The printable margins of each paper, as the printer's driver gives them
// once the paper is chosen.
QMarginsF marginsOn(QPrinter &printer, const QPageSize &paper)
{
    if (!printer.setPageSize(paper))
        return QMarginsF();
    return printer.pageLayout().margins(QPageLayout::Millimeter);
}

// What the system's spooler and the printer's driver say of one printer.
// Qt gives neither its paper sources nor its custom sizes' margins: the
// facts have none, and a page is printed on the driver's own source.
QueueFacts FactsOf(const QPrinterInfo &info)
{
    QueueFacts facts;
    facts.name = info.printerName();
    facts.info = info.description();
    facts.makeAndModel = info.makeAndModel();
    facts.location = info.location();
    facts.state = stateOf(info.state());

    QPrinter printer(info, QPrinter::HighResolution);
    // The printer's own resolution: the vertical one of its device pixels at
    // HighResolution, read before any paper is tried on it.
    const int defaultResolution = printer.resolution();
    const QPageSize defaultPaper = info.defaultPageSize();
    for (const QPageSize &paper : info.supportedPageSizes()) {
        if (paper.isEquivalentTo(defaultPaper))
            facts.defaultPaper = int(facts.papers.size());
        facts.papers.push_back({paper.key(), paper, marginsOn(printer, paper)});
    }

    // Qt gives one figure per resolution: the driver's square ones.
    for (const int dpi : info.supportedResolutions()) {
        if (dpi == defaultResolution)
            facts.defaultResolution = int(facts.resolutions.size());
        facts.resolutions.push_back({dpi, dpi});
    }
    if (facts.defaultResolution < 0 && defaultResolution > 0) {
        facts.defaultResolution = int(facts.resolutions.size());
        facts.resolutions.push_back({defaultResolution, defaultResolution});
    }
    return facts;
}

} // namespace

std::vector<QueueEntry> ListQueues()
{
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    std::vector<QueueEntry> entries;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        entries.push_back({info.printerName(), info.description(),
                           !defaultName.isEmpty() && info.printerName() == defaultName});
    std::stable_partition(entries.begin(), entries.end(),
                          [](const QueueEntry &e) { return e.isDefault; });
    return entries;
}

QueueFacts ReadQueueFacts(const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        Fail(kInvalidPrinter);
    return FactsOf(info);
}

// Windows' drivers have no PPD: the system's own settings stand.
DriverFacts ReadDriverFacts(const QString &) { return {}; }

// Qt gives no paper sources, so there are none to name.
std::map<QString, QString> ReadSourceNames(const QueueFacts &) { return {}; }

std::optional<QueueFacts> ReadDefaultQueueFacts()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() || info.printerName().isEmpty())
        return std::nullopt;
    return FactsOf(info);
}

} // namespace galbures
