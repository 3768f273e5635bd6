#include "FrenchSystemError.h"

#include <cerrno>

namespace galbures {

namespace {

struct ErrorText {
    int errnum;
    const char *text;
};

// The errors that writing a file in the user's folders meets.
const ErrorText kErrorTexts[] = {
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
    {EMFILE, "trop de fichiers ouverts"},
    {ENFILE, "trop de fichiers ouverts dans le système"},
    {EIO, "erreur d'entrée-sortie"},
    {EBUSY, "périphérique ou ressource occupé"},
    {ETXTBSY, "fichier texte occupé"},
    {EFBIG, "fichier trop grand"},
    {EINVAL, "argument invalide"},
    {ENOMEM, "mémoire insuffisante"},
};

const char *const kUnknownError = "erreur système n°\u00a0%1";

} // namespace

QString FrenchSystemError(int errnum)
{
    for (const ErrorText &known : kErrorTexts)
        if (known.errnum == errnum)
            return QString::fromUtf8(known.text);
    return QString::fromUtf8(kUnknownError).arg(errnum);
}

} // namespace galbures
