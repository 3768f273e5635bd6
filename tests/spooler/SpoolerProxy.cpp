/*
 * Relays CUPS traffic between a client and the private spooler through a Unix socket of its own,
 * and spoils chosen answers or requests on the way. An acceptor thread starts one relay thread per
 * connection, and each relay opens its own connection to the spooler. The relay reads enough of
 * the first request to know what is asked, then delays, drops, slows or cuts according to the
 * current fault. Test threads set the fault and the actions while relays run, so those are shared
 * under m_mutex. A wake pipe and m_stopping end all the threads in the destructor.
 */
#include "SpoolerProxy.h"

#include <cups/cups.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace galbures::test {

namespace {

using Clock = std::chrono::steady_clock;

// IPP operations whose answer is a job's.
constexpr int kPrintJob = 0x0002;
constexpr int kSendDocument = 0x0006;
constexpr std::size_t kReadSize = 65536;
// How long a connection's thread sleeps at most before it looks again.
constexpr int kPollSliceMs = 20;

bool IsJob(int operation) { return operation == kPrintJob || operation == kSendDocument; }

// Whether the request whose start is in `head` asks for a queue's PPD.
bool AsksForPpd(const std::string &head)
{
    // The trailing space in ".ppd " ties the match to the end of the path: "GET /printers/x.ppd
    // HTTP/1.1" matches. Without a complete first line the answer is false.
    const std::size_t line = head.find("\r\n");
    return head.compare(0, 4, "GET ") == 0 && line != std::string::npos &&
           head.substr(0, line).find(".ppd ") != std::string::npos;
}

sockaddr_un AddressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, because the terminating NUL needs a byte. With
    // Linux's 108-byte sun_path the longest path accepted has 107 characters.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

int ConnectTo(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_un address = AddressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; otherwise SIGPIPE could end the whole test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The IPP operation of the request whose start is in `head`: none while
// too little of it has come, 0 when it is no IPP request.
std::optional<int> OperationOf(const std::string &head)
{
    const std::size_t end = head.find("\r\n\r\n");
    // Headers that run past 16384 bytes without a blank line count as no IPP request, so the relay
    // stops collecting them.
    if (end == std::string::npos)
        return head.size() > 16384 ? std::optional<int>(0) : std::nullopt;
    if (head.compare(0, 5, "POST ") != 0)
        return 0;
    std::size_t body = end + 4;
    // A chunked body starts with a line giving the chunk's size, which must be skipped to reach
    // the IPP bytes.
    if (Lower(head.substr(0, end)).find("transfer-encoding: chunked") != std::string::npos) {
        const std::size_t line = head.find("\r\n", body);
        if (line == std::string::npos)
            return std::nullopt;
        body = line + 2;
    }
    // version-number (2 bytes), then operation-id (2 bytes).
    if (head.size() < body + 4)
        return std::nullopt;
    // Big-endian: body bytes 01 01 00 02 give (0 << 8) | 2 = 2, which is kPrintJob. The casts keep
    // bytes from 0x80 up from turning negative where char is signed.
    return (static_cast<unsigned char>(head[body + 2]) << 8) |
           static_cast<unsigned char>(head[body + 3]);
}

// The length of the interim answer ("HTTP/1.1 100 Continue") at the start of
// `answer`; 0 when the final answer starts there, none while too little has come.
std::optional<std::size_t> InterimLength(const std::string &answer)
{
    // Twelve characters reach the end of the status code: in "HTTP/1.1 100" the character at index
    // 9 is the code's first digit. A '1' there means interim, while "HTTP/1.1 200" gives 0.
    if (answer.size() < 12)
        return std::nullopt;
    if (answer.compare(0, 5, "HTTP/") != 0 || answer[9] != '1')
        return 0;
    const std::size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    return end + 4;
}

} // namespace

SpoolerProxy::SpoolerProxy(const std::string &spoolerSocket)
    : m_spoolerSocket(spoolerSocket)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "galbures-proxy-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    m_folder = pattern;
    m_socketPath = m_folder + "/spooler.sock";
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(m_socketPath);
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0)
        throw std::runtime_error("cannot listen on " + m_socketPath + ": " + std::strerror(errno));
    // Started last, since the thread uses the listener and the wake pipe at once. The socket
    // already listens here, so clients can connect as soon as the constructor returns.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

SpoolerProxy::~SpoolerProxy()
{
    // The flag is set before the byte is written, so a woken thread finds it. No loop reads the
    // byte, which keeps the pipe readable and wakes every poll. The acceptor is joined first
    // because it adds to m_relays; after that the list can be walked. The listener and the pipe
    // are closed once no thread uses them.
    m_stopping = true;
    const char wake = 'x';
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
    m_acceptor.join();
    for (std::thread &relay : m_relays)
        relay.join();
    stopListening();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void SpoolerProxy::setFault(const Fault &fault)
{
    // A relay copies the fault when the first request's operation becomes known, and again when
    // the final answer to a job request begins. A change made between the two still applies to
    // that job's answer.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = fault;
}

void SpoolerProxy::beforeDrop(std::function<void()> action)
{
    // The relay copies the action under the lock and calls it after unlocking, on its own thread,
    // so the action may itself call setFault.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_beforeDrop = std::move(action);
}

void SpoolerProxy::whileHeld(std::function<void()> action)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_whileHeld = std::move(action);
}

SpoolerProxy::Fault SpoolerProxy::fault() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_fault;
}

void SpoolerProxy::stopListening()
{
    // Runs a second time from the destructor when the acceptor has already gone silent; the -1
    // makes that call do nothing.
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        ::unlink(m_socketPath.c_str());
    }
}

void SpoolerProxy::acceptLoop()
{
    while (!m_stopping) {
        // Set by a relay on another thread. The listener is closed here, by the thread that polls
        // it, within about one poll slice.
        if (m_silent) {
            stopListening();
            return;
        }
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, kPollSliceMs) <= 0 || !(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            m_relays.emplace_back([this, client] { relay(client); });
    }
}

void SpoolerProxy::relay(int client)
{
    const int spooler = ConnectTo(m_spoolerSocket);
    if (spooler < 0) {
        ::close(client);
        return;
    }
    std::string request;          // the start of the first request, until its operation is known
    std::optional<int> operation; // of the first request
    std::string answer;           // from the spooler, not yet passed on
    bool finalSeen = false;       // the final answer to the first request has begun
    std::optional<Clock::time_point> releaseAt; // a held answer goes on then
    std::optional<Clock::time_point> dropAt;    // a lost answer's connection closes then
    Fault fault;
    bool ppd = false;                          // the first request asks for a PPD
    std::size_t ppdPassed = 0;                 // bytes of its answer passed on
    std::optional<Clock::time_point> ppdStart; // its answer began to come
    char buffer[kReadSize];

    // Sends on whatever part of answer is due, and returns false when the connection must end.
    // Held bytes stay in answer, and true then means to try again in a later round.
    const auto passOn = [&]() -> bool {
        if (!finalSeen) {
            // Interim answers go through at once, even when the final one will be held or lost.
            // Several may arrive in one read, so each is cut off the front in turn.
            while (!answer.empty()) {
                const std::optional<std::size_t> interim = InterimLength(answer);
                if (!interim)
                    return true;
                if (*interim == 0) {
                    finalSeen = true;
                    break;
                }
                if (!SendAll(client, answer.data(), *interim))
                    return false;
                answer.erase(0, *interim);
            }
            if (!finalSeen)
                return true;
            if (operation && IsJob(*operation)) {
                ++m_jobAnswers;
                // Read afresh and then kept, so that one job answer meets one consistent fault.
                fault = this->fault();
                if (fault.answer != JobAnswer::Passed) {
                    ++m_faultedAnswers;
                    std::function<void()> action;
                    {
                        const std::lock_guard<std::mutex> lock(m_mutex);
                        action = m_whileHeld;
                    }
                    if (action)
                        action();
                }
                // The delay counts from the end of what ran meanwhile.
                if (fault.answer == JobAnswer::Delayed)
                    releaseAt = Clock::now() + fault.delay;
                else if (fault.answer == JobAnswer::Dropped)
                    dropAt = Clock::now() + fault.delay;
            }
        }
        // A dropped answer is collected but not sent; the main loop closes the connection once
        // dropAt has come.
        if (dropAt || (releaseAt && Clock::now() < *releaseAt))
            return true;
        if (ppd && (fault.ppdBytesPerSecond > 0 || fault.ppdCutAfter > 0) && !answer.empty()) {
            std::size_t allowed = answer.size();
            if (fault.ppdBytesPerSecond > 0) {
                if (!ppdStart)
                    ppdStart = Clock::now();
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *ppdStart);
                // One poll slice is added so that the first bytes go out at once. At 1000 bytes
                // per second, 20 bytes are due at 0 ms and 100 at 80 ms, of which 80 are then new.
                const auto due = static_cast<std::size_t>((elapsed.count() + kPollSliceMs) *
                                                          fault.ppdBytesPerSecond / 1000);
                allowed = std::min(allowed, due > ppdPassed ? due - ppdPassed : 0);
            }
            // The count includes the HTTP headers. With a cut after 100 and 60 passed, at most 40
            // more go on; reaching 100 returns false, which closes the connection. The subtraction
            // therefore cannot wrap.
            if (fault.ppdCutAfter > 0)
                allowed = std::min(allowed, fault.ppdCutAfter - ppdPassed);
            if (allowed > 0 && !SendAll(client, answer.data(), allowed))
                return false;
            answer.erase(0, allowed);
            ppdPassed += allowed;
            return fault.ppdCutAfter == 0 || ppdPassed < fault.ppdCutAfter;
        }
        if (!answer.empty() && !SendAll(client, answer.data(), answer.size()))
            return false;
        answer.clear();
        return true;
    };

    bool open = true;
    while (open && !m_stopping) {
        // The spooler has already answered by now, so the action sees its state while the client
        // still waits.
        if (dropAt && Clock::now() >= *dropAt) {
            std::function<void()> action;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                action = m_beforeDrop;
            }
            if (action)
                action();
            if (fault.silentAfterDrop) {
                // Gone by name before the client learns of the drop, so that
                // none of its next connections gets through.
                ::unlink(m_socketPath.c_str());
                m_silent = true;
            }
            break;
        }
        pollfd fds[3] = {{client, POLLIN, 0}, {spooler, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, kPollSliceMs) < 0 && errno != EINTR)
            break;
        // Hang-ups and errors are read as well: recv then reports the end and the loop stops,
        // where ignoring them would make poll return at once again and again.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // Requests after the first on the same connection are relayed without being examined.
            if (!operation) {
                request.append(buffer, static_cast<std::size_t>(got));
                operation = OperationOf(request);
                if (operation) {
                    ppd = AsksForPpd(request);
                    fault = this->fault();
                }
                // Earlier pieces may have gone on, but the one completing the operation id is kept
                // back, so the spooler cannot learn what was asked.
                if (operation && IsJob(*operation) && this->fault().cutRequest) {
                    ++m_cutRequests;
                    break;
                }
            }
            if (!SendAll(spooler, buffer, static_cast<std::size_t>(got)))
                break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(spooler, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // The spooler is done: what it gave still goes on, when due.
                while (releaseAt && Clock::now() < *releaseAt && !m_stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
                if (!dropAt)
                    passOn();
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        // Called every round, even when nothing arrived, because held and slowed bytes fall due by
        // time alone.
        open = passOn();
    }
    ::close(spooler);
    ::close(client);
}

// CUPS keeps this name until it is set again, so calls using the default server go through the
// proxy while the object lives.
ThroughProxy::ThroughProxy(const SpoolerProxy &proxy) { cupsSetServer(proxy.socketPath().c_str()); }

// Back to CUPS_SERVER, the spooler's own socket.
ThroughProxy::~ThroughProxy() { cupsSetServer(nullptr); }

} // namespace galbures::test
