#pragma once

#include "QueueFacts.h"

#include <exception>
#include <vector>

namespace galbures {

// Where the printer set-up dialog learns which printers there are and what
// each can do: the spooler in the program, anything else in a test or on
// another platform.
class QueueSource {
public:
    virtual ~QueueSource() = default;
    // Every printer, the system's default first. May throw OutputFailure.
    virtual std::vector<QueueEntry> queues() = 0;
    // One printer's facts, in a single request, as its driver has them
    // (ApplyDriverFacts), read in one more. May throw OutputFailure.
    virtual QueueFacts facts(const QString &name) = 0;
};

// The system's printers: the CUPS spooler's queues, or Windows' printers.
class SpoolerQueueSource final : public QueueSource {
public:
    std::vector<QueueEntry> queues() override { return ListQueues(); }
    QueueFacts facts(const QString &name) override
    {
        QueueFacts facts = ReadQueueFacts(name);
        // A driver slow to come keeps no dialog waiting: the queue goes
        // with the spooler's own facts, its sources by their spooler names.
        try {
            ApplyDriverFacts(facts, ReadDriverFacts(facts.name));
        } catch (const std::exception &) {
            facts.driverUnread = true;
        }
        return facts;
    }
};

} // namespace galbures
