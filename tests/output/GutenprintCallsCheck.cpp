// Built only where libgutenprint's headers are installed: the calls the
// driver facts find at run time, declared as libgutenprint declares them.

#include "cups/GutenprintCalls.h"

#include <gutenprint/gutenprint.h>

#include <type_traits>

namespace galbures {
namespace {

using Declared = GutenprintCalls<stp_printer_t, stp_vars_t>;

static_assert(std::is_same_v<Declared::Init, decltype(&stp_init)>);
static_assert(std::is_same_v<Declared::PrinterByDriver, decltype(&stp_get_printer_by_driver)>);
static_assert(std::is_same_v<Declared::PrinterDefaults, decltype(&stp_printer_get_defaults)>);
static_assert(std::is_same_v<Declared::CreateCopy, decltype(&stp_vars_create_copy)>);
static_assert(std::is_same_v<Declared::Destroy, decltype(&stp_vars_destroy)>);
static_assert(std::is_same_v<Declared::SetString, decltype(&stp_set_string_parameter)>);
static_assert(std::is_same_v<Declared::SetDimension, decltype(&stp_set_page_width)>);
static_assert(std::is_same_v<Declared::SetDimension, decltype(&stp_set_page_height)>);
static_assert(std::is_same_v<Declared::ImageableArea, decltype(&stp_get_imageable_area)>);

} // namespace
} // namespace galbures
