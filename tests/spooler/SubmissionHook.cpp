// cupsDoFileRequest of this executable stands in front of libcups' own: the
// printer layer is linked in statically, so its calls resolve here first.

#include "SubmissionHook.h"

#include <cups/cups.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace galbures::test {
namespace {

std::function<void(const std::string &)> &PendingAction()
{
    static std::function<void(const std::string &)> action;
    return action;
}

std::string &PendingCopy()
{
    static std::string path;
    return path;
}

} // namespace

void CopyNextSubmittedFile(const std::string &copyPath) { PendingCopy() = copyPath; }

void BeforeNextSubmission(std::function<void(const std::string &queue)> action)
{
    PendingAction() = std::move(action);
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

} // namespace

extern "C" ipp_t *cupsDoFileRequest(http_t *http, ipp_t *request, const char *resource,
                                    const char *filename)
{
    using Real = ipp_t *(*)(http_t *, ipp_t *, const char *, const char *);
    static const Real real = [] {
        auto found = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "cupsDoFileRequest"));
        if (!found) {
            std::fprintf(stderr, "SubmissionHook: libcups' cupsDoFileRequest not found\n");
            std::abort();
        }
        return found;
    }();

    if (filename && ippGetOperation(request) == IPP_OP_PRINT_JOB) {
        const std::string copy = std::exchange(galbures::test::PendingCopy(), std::string());
        if (!copy.empty())
            std::filesystem::copy_file(filename, copy,
                                       std::filesystem::copy_options::overwrite_existing);
        if (auto action = std::exchange(galbures::test::PendingAction(), nullptr))
            action(QueueOf(request));
    }
    return real(http, request, resource, filename);
}
