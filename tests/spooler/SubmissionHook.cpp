// cupsSendRequest and cupsWriteRequestData of this executable stand in
// front of libcups' own: the printer layer is linked in statically, so its
// calls resolve here first. A job is its Print-Job request, or its
// Create-Job then its Send-Document request, sent by cupsSendRequest, with
// its document, written by cupsWriteRequestData.

#include "SubmissionHook.h"

#include <cups/cups.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace galbures::test {
namespace {

std::function<void(const std::string &)> &PendingAction()
{
    static std::function<void(const std::string &)> action;
    return action;
}

std::function<void(const std::string &)> &PendingDocumentAction()
{
    static std::function<void(const std::string &)> action;
    return action;
}

std::string &PendingCopy()
{
    static std::string path;
    return path;
}

// The copy of the job's document being written, while one is.
std::ofstream &CurrentCopy()
{
    static std::ofstream copy;
    return copy;
}

} // namespace

void CopyNextSubmittedFile(const std::string &copyPath) { PendingCopy() = copyPath; }

void BeforeNextSubmission(std::function<void(const std::string &queue)> action)
{
    PendingAction() = std::move(action);
}

void BeforeNextDocument(std::function<void(const std::string &queue)> action)
{
    PendingDocumentAction() = std::move(action);
}

} // namespace galbures::test

namespace {

// The queue a request is about, from its printer-uri ("ipp://host/printers/NAME").
std::string QueueOf(ipp_t *request)
{
    ipp_attribute_t *uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
    const std::string text = uri ? ippGetString(uri, 0, nullptr) : "";
    const std::string marker = "/printers/";
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

template <typename Function>
Function Real(const char *name)
{
    auto found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!found) {
        std::fprintf(stderr, "SubmissionHook: libcups' %s not found\n", name);
        std::abort();
    }
    return found;
}

} // namespace

extern "C" http_status_t cupsSendRequest(http_t *http, ipp_t *request, const char *resource,
                                         size_t length)
{
    using Function = http_status_t (*)(http_t *, ipp_t *, const char *, size_t);
    static const Function real = Real<Function>("cupsSendRequest");

    std::ofstream &copy = galbures::test::CurrentCopy();
    if (copy.is_open())
        copy.close();
    const ipp_op_t operation = ippGetOperation(request);
    // The job comes with its request, or is made by Create-Job before
    // its document comes by Send-Document.
    if (operation == IPP_OP_PRINT_JOB || operation == IPP_OP_CREATE_JOB)
        if (auto action = std::exchange(galbures::test::PendingAction(), nullptr))
            action(QueueOf(request));
    if (operation == IPP_OP_PRINT_JOB || operation == IPP_OP_SEND_DOCUMENT) {
        const std::string path = std::exchange(galbures::test::PendingCopy(), std::string());
        if (!path.empty())
            copy.open(path, std::ios::binary | std::ios::trunc);
        if (auto action = std::exchange(galbures::test::PendingDocumentAction(), nullptr))
            action(QueueOf(request));
    }
    return real(http, request, resource, length);
}

extern "C" http_status_t cupsWriteRequestData(http_t *http, const char *buffer, size_t length)
{
    using Function = http_status_t (*)(http_t *, const char *, size_t);
    static const Function real = Real<Function>("cupsWriteRequestData");

    std::ofstream &copy = galbures::test::CurrentCopy();
    if (copy.is_open()) {
        copy.write(buffer, static_cast<std::streamsize>(length));
        copy.flush();
    }
    return real(http, buffer, length);
}
