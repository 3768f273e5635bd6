#pragma once

namespace galbures {

// The libgutenprint calls the driver facts make, as libgutenprint 5.3
// declares them (dimensions are doubles, in points). The driver's printer
// and settings are the library's opaque types: the program, built without
// libgutenprint's headers, knows them as void; a test built where the
// headers are installed gives the library's own and checks each call
// against its declaration.
template <typename Printer, typename Vars>
struct GutenprintCalls {
    using Init = int (*)();
    using PrinterByDriver = const Printer *(*)(const char *driver);
    using PrinterDefaults = const Vars *(*)(const Printer *printer);
    using CreateCopy = Vars *(*)(const Vars *source);
    using Destroy = void (*)(Vars *vars);
    using SetString = void (*)(Vars *vars, const char *parameter, const char *value);
    using SetDimension = void (*)(Vars *vars, double points);
    using ImageableArea = void (*)(const Vars *vars, double *left, double *right, double *bottom,
                                   double *top);
};

} // namespace galbures
