// The printers, papers and resolutions on Windows, for the set-up dialog and
// for each command's page set-up, as Qt's print support reads them from the
// system's spooler.

#include "QueueFacts.h"

#include "PrinterFailure.h"

#include <QPrinter>
#include <QPrinterInfo>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

namespace galbures {

namespace {

// Whether the system's spooler holds the printer's jobs instead of printing
// them: the printer paused or offline, or set to be used offline. Such a
// printer is stopped, as a stopped CUPS queue is. Level 6 is where Qt reads
// the status (and wine keeps it: its level 2 status is always 0); level 2
// also gives the attributes. Other statuses (out of paper, toner low, an
// error) leave the job to the printer, which prints it once mended.
bool HoldsJobs(const QString &name)
{
    std::wstring wideName = name.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(wideName.data(), &printer, nullptr))
        return false;
    const auto level = [printer](DWORD number) {
        DWORD needed = 0;
        GetPrinterW(printer, number, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (needed == 0 || !GetPrinterW(printer, number, buffer.data(), needed, &needed))
            buffer.clear();
        return buffer;
    };
    DWORD status = 0;
    DWORD attributes = 0;
    const std::vector<BYTE> two = level(2);
    if (!two.empty()) {
        const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(two.data());
        status |= info->Status;
        attributes = info->Attributes;
    }
    const std::vector<BYTE> six = level(6);
    if (!six.empty())
        status |= reinterpret_cast<const PRINTER_INFO_6 *>(six.data())->dwStatus;
    ClosePrinter(printer);
    return (status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE)) != 0 ||
           (attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0;
}

QueueState StateOf(const QPrinterInfo &info)
{
    if (HoldsJobs(info.printerName()))
        return QueueState::Stopped;
    return info.state() == QPrinter::Active ? QueueState::Printing : QueueState::Idle;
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
    facts.state = StateOf(info);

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

std::optional<QueueFacts> ReadDefaultQueueFacts()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() || info.printerName().isEmpty())
        return std::nullopt;
    return FactsOf(info);
}

} // namespace galbures
