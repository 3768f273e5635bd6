#include "SettingsWriteProbe.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace galbures {

namespace {

namespace fs = std::filesystem;

// The copy's size never goes below this, bytes: the file's size is no
// more than a guess of the copy's.
constexpr qint64 kLeastCopyBytes = 512;

int failed(int errnum) { return errnum != 0 ? errnum : EIO; }

// Writes `bytes` into a new file at `copy` and removes it.
int writeCopy(const fs::path &copy, qint64 bytes)
{
    errno = 0;
    std::FILE *file = std::fopen(copy.c_str(), "wxb");
    if (!file)
        return failed(errno);
    const std::vector<char> zeros(static_cast<std::size_t>(bytes), '\0');
    errno = 0;
    bool written = std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size() &&
                   std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    int error = written ? 0 : failed(errno);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0)
        error = failed(errno);
    std::error_code ignored;
    fs::remove(copy, ignored);
    return error;
}

} // namespace

int SettingsWriteError(const QString &path, qint64 bytes)
{
    const fs::path file(QFile::encodeName(path).toStdString());
    const fs::path folder = file.parent_path();
    std::error_code error;

    // The missing folders, innermost first, up to one that exists (or a
    // file in the way).
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (fs::exists(at, error) || error)
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    if (error)
        return failed(error.value());
    for (auto at = missing.rbegin(); at != missing.rend(); ++at)
        if (!fs::create_directory(*at, error) && error)
            return failed(error.value());

    qint64 size = 0;
    if (fs::exists(file, error)) {
        errno = 0;
        std::FILE *existing = std::fopen(file.c_str(), "r+b");
        if (!existing)
            return failed(errno);
        std::fclose(existing);
        size = static_cast<qint64>(fs::file_size(file, error));
    }
    const fs::path copy =
        folder / (file.filename().string() + ".probe." + std::to_string(::getpid()));
    return writeCopy(copy, std::max({bytes, size, kLeastCopyBytes}));
}

} // namespace galbures
