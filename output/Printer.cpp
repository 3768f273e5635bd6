#include "Printer.h"

#include "PrintJob.h"
#include "PrinterFailure.h"
#include "QueueFacts.h"

namespace galbures {

namespace {

// Jobs of this process being handed to the spooler. The hand-over lets the
// application process its events (its windows stay live), so a command can
// start meanwhile, from any window and through any printer object: it must
// not begin a job of its own.
int g_jobsHandedOver = 0;

} // namespace

Printer::Printer() = default;

Printer::~Printer()
{
    if (jobInProgress() && !m_handingOver)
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

void Printer::beginDocument(const PageSetup &setup)
{
    if (m_job || g_jobsHandedOver > 0)
        Fail(kPrintingInProgress);
    m_job = BeginPrintJob(setup);
}

DrawingSurface &Printer::pageCanvas()
{
    if (!m_job)
        Fail(kNotPrinting);
    if (m_handingOver)
        Fail(kPrintingInProgress);
    return m_job->canvas();
}

int Printer::endDocument()
{
    if (!m_job)
        Fail(kNotPrinting);
    if (m_handingOver)
        Fail(kPrintingInProgress);
    // The job stays in progress while it is handed over, and is over
    // afterwards whatever happens; its files go with it.
    struct HandOver {
        Printer &printer;
        explicit HandOver(Printer &p)
            : printer(p)
        {
            printer.m_handingOver = true;
            ++g_jobsHandedOver;
        }
        ~HandOver()
        {
            --g_jobsHandedOver;
            printer.m_handingOver = false;
            printer.m_job.reset();
        }
    } handOver(*this);
    return m_job->end();
}

bool Printer::jobInProgress() const { return m_job != nullptr; }

void Printer::abort()
{
    if (!m_job)
        Fail(kNotPrinting);
    // A page being handed over is the spooler's already; the hand-over
    // settles it.
    if (m_handingOver)
        Fail(kPrintingInProgress);
    const std::unique_ptr<PrintJob> job = std::move(m_job);
    job->abort();
}

} // namespace galbures
