#include "SettingsWriteProbe.h"

#include "FrenchSystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>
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

const char *const kNotRegular = "ce n'est pas un fichier ordinaire";
const char *const kLockNotRegular = "son verrou «\u00a0%1\u00a0» n'est pas un fichier ordinaire";
// The lock QSettings takes beside the file while writing it.
const char *const kLockSuffix = ".lock";
// The copy a settings file is tried on; QTemporaryFile fills in the X's.
const char *const kCopyName = "galbures-settings-XXXXXX.conf";

// The file QSettings keeps the user's settings in on Linux, without opening
// one to ask it: <config home>/<organisation>/<application>.conf.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QLatin1String(".conf");
}

// Why `path` is no file to open (following links), or empty when it is a
// regular file or nothing is there.
QString notAFile(const QString &path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return S_ISDIR(status.st_mode) ? FrenchSystemError(EISDIR) : QString::fromUtf8(kNotRegular);
}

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

std::unique_ptr<QSettings> OpenUserSettings(QString &refusal)
{
    const QString file = settingsFile();
    refusal = notAFile(file);
    const QString lock = file + QLatin1String(kLockSuffix);
    if (refusal.isEmpty() && !notAFile(lock).isEmpty())
        refusal = QString::fromUtf8(kLockNotRegular).arg(QDir::toNativeSeparators(lock));
    if (!refusal.isEmpty())
        return nullptr;
    // The file by name: QSettings' user scope would also read the
    // organisation's file and the system's, unchecked.
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

bool SettingsReadWhole(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QLatin1String(kCopyName)));
    if (!file.open(QIODevice::ReadOnly) || !copy.open() || copy.write(file.readAll()) < 0 ||
        !copy.flush())
        return true; // what cannot be read or copied is QSettings' own failure to report
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    // QSettings reads each part of a file when first asked for one of its keys.
    settings.allKeys();
    return settings.status() != QSettings::FormatError;
}

QString UserSettingsLocation() { return QDir::toNativeSeparators(settingsFile()); }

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
