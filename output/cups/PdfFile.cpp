#include "PdfFile.h"

#include "FrenchSystemError.h"
#include "PrinterFailure.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace galbures {

namespace {

// The new file's name in the folder; QTemporaryFile fills in the X's.
const char *const kCopyName = ".galbures-XXXXXX";
const char *const kIsLink = "c'est un lien symbolique";
const char *const kNotRegular = "ce n'est pas un fichier ordinaire";
// What a new file gets before the user's umask, as any program's file.
constexpr mode_t kNewFileMode = 0666;

// The permissions the written file takes: those of the file it replaces,
// else a new file's.
mode_t modeFor(const struct stat *existing)
{
    if (existing)
        return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

} // namespace

PdfFile::PdfFile(const QString &path)
    : m_path(path)
    , m_copy(QDir(QFileInfo(path).absolutePath()).filePath(QLatin1String(kCopyName)))
{
    // lstat: a link in the file's place is seen, not followed.
    struct stat existing { };
    const QByteArray name = QFile::encodeName(m_path);
    const bool exists = ::lstat(name.constData(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode))
        Fail(kCannotWriteFile, QDir::toNativeSeparators(m_path), FailureText(kIsLink));
    if (exists && S_ISDIR(existing.st_mode))
        failWriting(EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        Fail(kCannotWriteFile, QDir::toNativeSeparators(m_path), FailureText(kNotRegular));
    // A new file of our own (created, never opened through a name that
    // already exists).
    errno = 0;
    if (!m_copy.open())
        failWriting(errno);
    errno = 0;
    if (::fchmod(m_copy.handle(), modeFor(exists ? &existing : nullptr)) != 0)
        failWriting(errno);
}

int PdfFile::deliver(const QByteArray &pdf)
{
    errno = 0;
    if (m_copy.write(pdf) != pdf.size() || !m_copy.flush())
        failWriting(errno);
    // On the disk before it replaces the old file: a full disk fails here.
    errno = 0;
    if (::fsync(m_copy.handle()) != 0)
        failWriting(errno);
    // rename() replaces whatever has the name, a link included, without
    // following it.
    errno = 0;
    if (std::rename(QFile::encodeName(m_copy.fileName()).constData(),
                    QFile::encodeName(m_path).constData()) != 0)
        failWriting(errno);
    m_copy.setAutoRemove(false);
    m_copy.close();
    return 0;
}

void PdfFile::discard() { m_copy.remove(); }

// The system's reason, read from errno just after the failed call, in
// French: Qt's own text is English.
void PdfFile::failWriting(int errnum)
{
    Fail(kCannotWriteFile, QDir::toNativeSeparators(m_path),
         FrenchFileError(m_copy.error(), errnum));
}

} // namespace galbures
