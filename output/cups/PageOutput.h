#pragma once

class QByteArray;

namespace galbures {

// Where a job's finished PDF goes.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    // Hands the finished PDF over; returns the spooler's job id, 0 for a
    // file. Throws OutputFailure when it cannot.
    virtual int deliver(const QByteArray &pdf) = 0;
    // Drops the PDF; nothing of it remains.
    virtual void discard() = 0;
};

} // namespace galbures
