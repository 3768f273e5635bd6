#pragma once

#include <functional>
#include <optional>
#include <string>

namespace galbures {

// What a command's reported failure starts with.
inline constexpr const char *kErrorPrefix = "Erreur ! ";

// Runs `body` and returns the French text of the failure that escapes it,
// none when it ends well. Only the standard exceptions are caught: anything
// else passes on. Memory running out, which has no text of its own, reads
// "Mémoire insuffisante". Every failure the program shows is caught here.
std::optional<std::string> CaughtFailure(const std::function<void()> &body);

} // namespace galbures
