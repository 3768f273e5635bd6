#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace galbures::test {

// A stand-in for the private spooler's socket: every connection made to its
// own socket is passed through to the spooler's, byte for byte, except the
// answer to a job (a connection whose first request is Print-Job or
// Send-Document), which it may hold back or lose, and the answer to a
// request for a queue's PPD, which it may trickle or cut short. The request itself always
// goes through at once, so the spooler has queued the job when its answer
// is held. Interim answers (100 Continue) pass. Runs in threads of its own.
class SpoolerProxy {
public:
    enum class JobAnswer {
        Passed,  // as the spooler gives it
        Delayed, // given `delay` after the spooler gave it
        Dropped, // never given: both sides are closed `delay` after the spooler gave it
    };
    struct Fault {
        JobAnswer answer = JobAnswer::Passed;
        std::chrono::milliseconds delay{0};
        // Once an answer is dropped, nothing listens on the socket any more,
        // as if the spooler had gone.
        bool silentAfterDrop = false;
        // The job's request is cut off as soon as it is seen to be a job's,
        // before its document reaches the spooler: there is no answer to
        // hold back, and no job.
        bool cutRequest = false;
        // The answer to a request for a queue's PPD trickles at this many
        // bytes a second (0: at once)...
        int ppdBytesPerSecond = 0;
        // ... or its connection is closed once this many bytes of it have
        // gone on (0: never).
        std::size_t ppdCutAfter = 0;
    };

    explicit SpoolerProxy(const std::string &spoolerSocket);
    ~SpoolerProxy();

    SpoolerProxy(const SpoolerProxy &) = delete;
    SpoolerProxy &operator=(const SpoolerProxy &) = delete;

    const std::string &socketPath() const { return m_socketPath; }
    // The fault for the jobs that come from now on.
    void setFault(const Fault &fault);
    // Runs, in the proxy's thread, just before an answer is dropped.
    void beforeDrop(std::function<void()> action);
    // Runs, in the proxy's thread, as soon as a job's answer is held back or
    // is to be lost: the job's document has reached the spooler, and its
    // answer has not reached the program.
    void whileHeld(std::function<void()> action);
    // Answers to jobs the spooler gave through this proxy, and of them those
    // held back or lost; jobs' requests cut off.
    int jobAnswers() const { return m_jobAnswers; }
    int faultedAnswers() const { return m_faultedAnswers; }
    int cutRequests() const { return m_cutRequests; }

private:
    void acceptLoop();
    void relay(int client);
    Fault fault() const;
    void stopListening();

    std::string m_spoolerSocket;
    std::string m_folder;
    std::string m_socketPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // written to end the threads
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_jobAnswers{0};
    std::atomic<int> m_faultedAnswers{0};
    std::atomic<int> m_cutRequests{0};
    mutable std::mutex m_mutex;
    Fault m_fault;
    std::function<void()> m_beforeDrop;
    std::function<void()> m_whileHeld;
    std::vector<std::thread> m_relays;
    std::thread m_acceptor;
};

// Sends this thread's requests to the spooler (the program's included)
// through `proxy` while it lives, then to the spooler's own socket again.
class ThroughProxy {
public:
    explicit ThroughProxy(const SpoolerProxy &proxy);
    ~ThroughProxy();

    ThroughProxy(const ThroughProxy &) = delete;
    ThroughProxy &operator=(const ThroughProxy &) = delete;
};

} // namespace galbures::test
