#pragma once

class QIODevice;

namespace galbures {

// Where a job's PDF is written while the page is drawn, and where it goes
// once the page is finished.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    virtual QIODevice &device() = 0;
    // Hands the finished PDF over; returns the spooler's job id, 0 for a
    // file. Throws OutputFailure when it cannot.
    virtual int deliver() = 0;
    // Drops the PDF; nothing of it remains.
    virtual void discard() = 0;
};

} // namespace galbures
