#pragma once

#include <stdexcept>
#include <string>

namespace galbures {

// A failure of the drawing, the arithmetic or the printer. Its message is
// the French text shown to the user after "Erreur ! " (UTF-8).
class SheetFailure : public std::runtime_error {
public:
    explicit SheetFailure(const std::string &frenchMessage)
        : std::runtime_error(frenchMessage)
    { }
};

// Texts of the arithmetic failures.
inline constexpr const char *kFloatZeroDivide = "Division par zéro en virgule flottante";
inline constexpr const char *kFloatInvalidOperation = "Opération en virgule flottante incorrecte";
inline constexpr const char *kFloatOverflow = "Débordement de virgule flottante";
inline constexpr const char *kIntegerOverflow = "Débordement d'entier";

} // namespace galbures
