#pragma once

#include <cstdint>
#include <string>

namespace galbures {

// What the sheet reads from the parameter window. Values are whole numbers
// of the chosen unit, read as the fields currently hold them.
class SheetInputs {
public:
    virtual ~SheetInputs() = default;
    virtual std::int32_t minimumRadius() const = 0;
    virtual std::int32_t maximumRadius() const = 0;
    virtual std::int32_t step() const = 0;
    virtual bool millimetresChosen() const = 0;
};

// The printer's vertical resolution, in device pixels per inch. Asking for
// it may fail (no printer, an invalid printer): that failure is thrown.
class ResolutionSource {
public:
    virtual ~ResolutionSource() = default;
    virtual int verticalResolution() = 0;
};

// A message for the user: an error beep, then a modal box with the text,
// which returns once the user has closed it.
class UserNotice {
public:
    virtual ~UserNotice() = default;
    virtual void alert(const std::string &text) = 0;
};

} // namespace galbures
