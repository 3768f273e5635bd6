/*
 * Maps the exceptions a callable throws to text, trying the most derived type first.
 */
#include "CaughtFailure.h"

#include <exception>
#include <new>

namespace galbures {

namespace {
const char *const kOutOfMemory = "Mémoire insuffisante";
}

std::optional<std::string> CaughtFailure(const std::function<void()> &body)
{
    try {
        body();
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        // This handler stands before the one for std::exception, its base, which would otherwise
        // take it.
        return kOutOfMemory;
    } catch (const std::exception &error) {
        return error.what();
    }
}

} // namespace galbures
