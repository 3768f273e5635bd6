#include "PdfFilePath.h"

#include "FrenchSystemError.h"
#include "PrinterFailure.h"
#include "ShownText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace galbures {

namespace {

// Our own messages: a no-break space (U+00A0) before ":", "?" and inside « ».
const char *const kIsFolder =
    "«\u00a0%1\u00a0» est un dossier\u00a0: donnez le nom du fichier PDF à écrire.";
const char *const kFolderMissing = "Le dossier «\u00a0%1\u00a0» n'existe pas.";
const char *const kNotAFolder = "«\u00a0%1\u00a0» n'est pas un dossier.";
const char *const kFolderNotWritable =
    "Impossible d'écrire dans le dossier «\u00a0%1\u00a0»\u00a0: %2.";
const char *const kFileNotWritable =
    "Le fichier «\u00a0%1\u00a0» ne peut pas être remplacé\u00a0: il est protégé en écriture.";
const char *const kReplace = "Le fichier «\u00a0%1\u00a0» existe déjà.\n"
                             "Voulez-vous le remplacer\u00a0?";
const char *const kReplaceThroughLink =
    "«\u00a0%1\u00a0» est un lien vers le fichier «\u00a0%2\u00a0», qui existe déjà.\n"
    "Voulez-vous remplacer «\u00a0%2\u00a0»\u00a0?";
const char *const kNotRegular =
    "«\u00a0%1\u00a0» n'est pas un fichier ordinaire\u00a0: donnez le nom du fichier PDF à écrire.";
const char *const kDanglingLink =
    "«\u00a0%1\u00a0» est un lien vers «\u00a0%2\u00a0», qui n'existe pas\u00a0: "
    "donnez le nom du fichier PDF à écrire.";
const char *const kPdfSuffix = "pdf";
// Longest name of a file, in bytes of its encoded name: what Linux's and
// Windows' usual file systems take.
constexpr int kLongestName = 255;
// The probe's name in the folder; QTemporaryFile fills in the X's.
const char *const kProbeName = ".galbures-XXXXXX";
// Links followed from the file's name before giving up: Linux's own limit.
constexpr int kMostLinks = 40;

QString text(const char *utf8, const QString &path, const QString &reason = QString())
{
    // The path and the system's reason are shown as ShownText() makes them.
    const QString native = ShownText(QDir::toNativeSeparators(path));
    return reason.isEmpty() ? QString::fromUtf8(utf8).arg(native)
                            : QString::fromUtf8(utf8).arg(native, ShownText(reason));
}

QString textOfTwo(const char *utf8, const QString &first, const QString &second)
{
    return QString::fromUtf8(utf8).arg(QDir::toNativeSeparators(first),
                                       QDir::toNativeSeparators(second));
}

bool endsWithSeparator(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QDir::separator());
}

} // namespace

QString PdfFilePath(const QString &typed)
{
    QString name = QDir::fromNativeSeparators(typed.trimmed());
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        name = QDir::homePath() + name.mid(1);
    if (name.isEmpty())
        return name;
    const bool folder = name.endsWith(QLatin1Char('/'));
    QString path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    if (folder)
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    if (QFileInfo(path).isDir())
        return path;
    if (QFileInfo(path).suffix().compare(QLatin1String(kPdfSuffix), Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + QLatin1String(kPdfSuffix);
    return path;
}

QString PdfFileTarget(const QString &path)
{
    QFileInfo file(path);
    for (int links = 0; links < kMostLinks && file.isSymLink(); ++links)
        file.setFile(QDir::cleanPath(file.symLinkTarget()));
    return file.filePath();
}

QString PdfFileRefusal(const QString &typedPath)
{
    const QString path = PdfFileTarget(typedPath);
    const QFileInfo file(path);
    if (file.isSymLink())
        return text(kCannotWriteFile, typedPath, FrenchSystemError(ELOOP)) + QLatin1Char('.');
    if (path != typedPath && !file.exists())
        return textOfTwo(kDanglingLink, typedPath, path);
    if (file.isDir())
        return text(kIsFolder, QDir::cleanPath(path));
    if (endsWithSeparator(path))
        return text(kFolderMissing, QDir::cleanPath(path));
    // A FIFO, a device: the PDF would replace it.
    if (file.exists() && !file.isFile())
        return text(kNotRegular, path);

    const QString folderPath = file.absolutePath();
    const QFileInfo folder(folderPath);
    if (!folder.exists())
        return text(kFolderMissing, folderPath);
    if (!folder.isDir())
        return text(kNotAFolder, folderPath);

    if (QFile::encodeName(file.fileName()).size() > kLongestName)
        return text(kCannotWriteFile, path, FrenchSystemError(ENAMETOOLONG)) + QLatin1Char('.');

    // The file is written beside its place and then moved there: the folder
    // must take a new file, whatever its permissions say.
    QTemporaryFile probe(QDir(folderPath).filePath(QLatin1String(kProbeName)));
    errno = 0;
    if (!probe.open()) {
        const int errnum = errno;
        return text(kFolderNotWritable, folderPath, FrenchFileError(probe.error(), errnum));
    }
    if (file.exists() && !file.isWritable())
        return text(kFileNotWritable, path);
    return {};
}

QString PdfReplaceQuestion(const QString &path)
{
    const QString target = PdfFileTarget(path);
    return target == path ? text(kReplace, path) : textOfTwo(kReplaceThroughLink, path, target);
}

} // namespace galbures
