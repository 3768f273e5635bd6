#pragma once

#include <QString>

namespace galbures {

// The French text of a system error (an errno value), in lower case and
// without a final stop, whatever the locale: "permission refusée". An error
// without a text of its own is named by its number.
QString FrenchSystemError(int errnum);

} // namespace galbures
