#pragma once

#include "OutputFailure.h"
#include "ProgramText.h"
#include "ShownText.h"

#include <QString>

namespace galbures {

// Texts of the printer layer's failures; "%1" and "%2" take a name or a reason.
inline constexpr const char *kNoDefaultPrinter = "Aucune imprimante par défaut sélectionnée";
inline constexpr const char *kInvalidPrinter = "Imprimante sélectionnée incorrecte";
inline constexpr const char *kPrintingInProgress = "Impression en cours";
inline constexpr const char *kNotPrinting = "L'imprimante n'imprime pas pour l'instant";
inline constexpr const char *kSpoolerUnavailable = "Le service d'impression ne répond pas";
inline constexpr const char *kQueueStopped = "L'imprimante «\u00a0%1\u00a0» est arrêtée";
inline constexpr const char *kQueueNotAccepting =
    "L'imprimante «\u00a0%1\u00a0» n'accepte pas de travaux";
// The same with the queue's own reason.
inline constexpr const char *kQueueStoppedBecause =
    "L'imprimante «\u00a0%1\u00a0» est arrêtée\u00a0: %2";
inline constexpr const char *kQueueNotAcceptingBecause =
    "L'imprimante «\u00a0%1\u00a0» n'accepte pas de travaux\u00a0: %2";
inline constexpr const char *kJobRefused = "Le service d'impression a refusé le travail\u00a0: %1";
inline constexpr const char *kCannotWriteFile =
    "Impossible d'écrire le fichier «\u00a0%1\u00a0»\u00a0: %2";
inline constexpr const char *kPaperUnavailable =
    "Le format de papier «\u00a0%1\u00a0» n'est pas disponible sur l'imprimante «\u00a0%2\u00a0»";
inline constexpr const char *kCannotDrawPage = "Impossible de préparer la page à imprimer";
inline constexpr const char *kNoPrintableArea =
    "Le papier «\u00a0%1\u00a0» n'a pas de surface imprimable sur l'imprimante «\u00a0%2\u00a0»";
inline constexpr const char *kPageTooLarge =
    "Le papier «\u00a0%1\u00a0» est trop grand pour l'imprimante «\u00a0%2\u00a0» "
    "à %3\u00a0ppp\u00a0: choisissez une résolution plus basse";
// "%1" takes the resolution, "%2" and "%3" the bounds.
inline constexpr const char *kResolutionOutOfBounds =
    "La résolution de %1 n'est pas prise en charge (de %2 à %3\u00a0ppp seulement)";
// A job whose document went out but whose answer never came.
inline constexpr const char *kJobCancelled =
    "Le service d'impression n'a pas confirmé le travail\u00a0: il a été annulé";
inline constexpr const char *kJobMayHavePrinted =
    "Le service d'impression n'a pas confirmé le travail\u00a0: il peut avoir été imprimé "
    "ou l'être encore, vérifiez l'imprimante avant de recommencer";

// The text with its arguments in place, as the user reads it. The
// arguments are names, paths and reasons from outside the program: each is
// put in as ShownText() makes it.
template <typename... Arguments>
QString FailureText(const char *text, const Arguments &...arguments)
{
    if constexpr (sizeof...(arguments) == 0)
        return Text(text);
    else
        return Text(text).arg(ShownText(arguments)...);
}

// Throws that text as an OutputFailure.
template <typename... Arguments>
[[noreturn]] void Fail(const char *text, const Arguments &...arguments)
{
    throw OutputFailure(FailureText(text, arguments...).toStdString());
}

} // namespace galbures
