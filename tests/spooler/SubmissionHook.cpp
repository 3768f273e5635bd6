// cupsPrintFile2 of this executable stands in front of libcups' own: the
// printer layer is linked in statically, so its calls resolve here first.

#include "SubmissionHook.h"

#include <cups/cups.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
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

extern "C" int cupsPrintFile2(http_t *http, const char *name, const char *filename,
                              const char *title, int num_options, cups_option_t *options)
{
    using Real = int (*)(http_t *, const char *, const char *, const char *, int,
                         cups_option_t *);
    static const Real real = [] {
        auto found = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "cupsPrintFile2"));
        if (!found) {
            std::fprintf(stderr, "SubmissionHook: libcups' cupsPrintFile2 not found\n");
            std::abort();
        }
        return found;
    }();

    const std::string copy = std::exchange(galbures::test::PendingCopy(), std::string());
    if (!copy.empty() && filename)
        std::filesystem::copy_file(filename, copy,
                                   std::filesystem::copy_options::overwrite_existing);
    if (auto action = std::exchange(galbures::test::PendingAction(), nullptr))
        action(name ? name : "");
    return real(http, name, filename, title, num_options, options);
}
