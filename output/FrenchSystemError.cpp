#include "FrenchSystemError.h"

#include <cerrno>
#include <cstring>

#ifdef __GLIBC__
#include <locale.h>
#endif

namespace galbures {

namespace {

struct ErrorText {
    int errnum;
    const char *text;
};

// What a user choosing a file and a folder meets most; worded for a file.
const ErrorText kCommonErrors[] = {
    {EACCES, "permission refusée"},
    {EPERM, "opération non permise"},
    {EROFS, "système de fichiers en lecture seule"},
    {ENOSPC, "plus de place sur le disque"},
#ifdef EDQUOT
    {EDQUOT, "quota de disque dépassé"},
#endif
    {ENOENT, "fichier ou dossier introuvable"},
    {ENOTDIR, "un élément du chemin n'est pas un dossier"},
    {EISDIR, "c'est un dossier"},
    {EEXIST, "le fichier existe déjà"},
    {ENAMETOOLONG, "nom de fichier trop long"},
    {ELOOP, "trop de liens symboliques"},
    {EIO, "erreur d'entrée-sortie"},
    {EFBIG, "fichier trop grand"},
    {EMFILE, "trop de fichiers ouverts"},
    {ENFILE, "trop de fichiers ouverts dans le système"},
    {ENOMEM, "mémoire insuffisante"},
    {EBUSY, "périphérique ou ressource occupé"},
    {ETXTBSY, "fichier texte occupé"},
    {EINVAL, "argument invalide"},
    {EXDEV, "lien entre périphériques différents"},
};

// A French locale the system may have, in UTF-8.
const char *const kFrenchLocales[] = {"fr_FR.UTF-8", "fr_FR.utf8",  "fr_BE.UTF-8",
                                      "fr_CA.UTF-8", "fr_CH.UTF-8", "fr_LU.UTF-8"};

const char *const kUnknownSystemError = "erreur système n°\u00a0%1";

// The system's own text in French, or empty when it has none.
QString systemFrenchText(int errnum)
{
#ifdef __GLIBC__
    // Made once, kept for the life of the process; its character type too,
    // or the texts come out in ASCII with "?" for every accent.
    static const locale_t french = [] {
        for (const char *name : kFrenchLocales)
            if (const locale_t found =
                    newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name, locale_t(nullptr)))
                return found;
        return locale_t(nullptr);
    }();
    if (!french)
        return {};
    static const locale_t plain = newlocale(LC_MESSAGES_MASK, "C", locale_t(nullptr));
    const QString text = QString::fromUtf8(strerror_l(errnum, french));
    // An error the French catalogue does not know comes out as the
    // untranslated English text.
    if (plain && text == QString::fromUtf8(strerror_l(errnum, plain)))
        return {};
    if (text.isEmpty())
        return {};
    // The system starts its texts with a capital; ours follow a colon.
    return text.left(1).toLower() + text.mid(1);
#else
    Q_UNUSED(errnum);
    return {};
#endif
}

// What the file reports when no system error is known.
const char *fileErrorText(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError:
        return "aucune erreur signalée";
    case QFileDevice::ReadError:
        return "erreur de lecture";
    case QFileDevice::WriteError:
        return "erreur d'écriture";
    case QFileDevice::FatalError:
        return "erreur fatale";
    case QFileDevice::ResourceError:
        return "ressources insuffisantes";
    case QFileDevice::OpenError:
        return "le fichier ne peut pas être ouvert en écriture";
    case QFileDevice::AbortError:
        return "opération annulée";
    case QFileDevice::TimeOutError:
        return "délai dépassé";
    case QFileDevice::RemoveError:
        return "le fichier ne peut pas être supprimé";
    case QFileDevice::RenameError:
        return "le fichier ne peut pas être remplacé";
    case QFileDevice::PositionError:
        return "erreur de positionnement dans le fichier";
    case QFileDevice::ResizeError:
        return "le fichier ne peut pas être redimensionné";
    case QFileDevice::PermissionsError:
        return "permission refusée";
    case QFileDevice::CopyError:
        return "le fichier ne peut pas être copié";
    case QFileDevice::UnspecifiedError:
        break;
    }
    return "erreur inconnue";
}

} // namespace

QString FrenchSystemError(int errnum)
{
    for (const ErrorText &known : kCommonErrors)
        if (known.errnum == errnum)
            return QString::fromUtf8(known.text);
    const QString system = systemFrenchText(errnum);
    if (!system.isEmpty())
        return system;
    return QString::fromUtf8(kUnknownSystemError).arg(errnum);
}

QString FrenchFileError(QFileDevice::FileError error, int errnum)
{
    if (errnum != 0)
        return FrenchSystemError(errnum);
    return QString::fromUtf8(fileErrorText(error));
}

} // namespace galbures
