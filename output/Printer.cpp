#include "Printer.h"

#include "PrintJob.h"
#include "PrinterFailure.h"
#include "QueueFacts.h"

namespace galbures {

Printer::Printer() = default;

Printer::~Printer()
{
    if (jobInProgress())
        abort();
}

void Printer::setDestination(const PrintDestination &destination)
{
    if (jobInProgress())
        Fail(kPrintingInProgress);
    m_destination = destination;
}

const PrintDestination &Printer::destination() const { return m_destination; }

PrintDestination Printer::nextDestination() const
{
    PrintDestination next = m_destination;
    if (next.kind == PrintDestination::Kind::DefaultQueue)
        next.name = m_defaultQueue;
    return next;
}

PageSetup Printer::takePageSetup()
{
    if (m_job)
        return m_job->setup();
    switch (m_destination.kind) {
    case PrintDestination::Kind::PdfFile:
        return MakePageSetup(m_destination, nullptr);
    case PrintDestination::Kind::Queue: {
        const QueueFacts facts = ReadQueueFacts(m_destination.name);
        const DriverFacts driver = ReadDriverFacts(facts.name);
        return MakePageSetup(m_destination, &facts, &driver);
    }
    case PrintDestination::Kind::DefaultQueue:
        break;
    }
    // Once the default queue is known, the same single request checks that
    // it is still there; a default deleted since is an invalid printer.
    if (!m_defaultQueue.isEmpty()) {
        const QueueFacts facts = ReadQueueFacts(m_defaultQueue);
        const DriverFacts driver = ReadDriverFacts(facts.name);
        return MakePageSetup(m_destination, &facts, &driver);
    }
    const std::optional<QueueFacts> facts = ReadDefaultQueueFacts();
    if (!facts)
        Fail(kNoDefaultPrinter);
    m_defaultQueue = facts->name;
    const DriverFacts driver = ReadDriverFacts(facts->name);
    return MakePageSetup(m_destination, &*facts, &driver);
}

int Printer::verticalResolution() { return takePageSetup().resolution; }

QPageLayout Printer::pageLayout() { return takePageSetup().layout; }

QSize Printer::pageSize() { return takePageSetup().printableArea.size(); }

std::int32_t Printer::pageWidth() { return pageSize().width(); }

std::int32_t Printer::pageHeight() { return pageSize().height(); }

void Printer::beginDocument() { beginDocument(takePageSetup()); }

void Printer::beginDocument(const PageSetup &setup)
{
    if (m_job)
        Fail(kPrintingInProgress);
    m_job = BeginPrintJob(setup);
}

DrawingSurface &Printer::pageCanvas()
{
    if (!m_job)
        Fail(kNotPrinting);
    return m_job->canvas();
}

int Printer::endDocument()
{
    if (!m_job)
        Fail(kNotPrinting);
    // The job is over whatever happens below; its files go with it.
    const std::unique_ptr<PrintJob> job = std::move(m_job);
    return job->end();
}

bool Printer::jobInProgress() const { return m_job != nullptr; }

void Printer::abort()
{
    if (!m_job)
        Fail(kNotPrinting);
    const std::unique_ptr<PrintJob> job = std::move(m_job);
    job->abort();
}

} // namespace galbures
