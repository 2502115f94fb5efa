// Text-to-number conversions for the numbers of model files: the one reader of integers and reals
// behind point and texture-coordinate lines, attribute values and face indexes. They follow the
// usual C library semantics (leading white space skipped, conversion stops at the first character
// that cannot continue the number, no number gives 0) without its undefined or locale-dependent
// results: integers out of range saturate, the decimal point is always '.', and every real read
// is finite (see model.h).
#ifndef ORINLINK_MODEL_CONVERSIONS_H
#define ORINLINK_MODEL_CONVERSIONS_H

#include <cstddef>
#include <string_view>

namespace orlk::model {

// The white space that sscanf and strtod skip in the C locale: blank, \t, \n, \v, \f, \r.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// As atoi.
int to_int(std::string_view text);

// As sscanf with "%d%d...": reads up to `count` integers separated by white space into `out` and
// gives how many it read.
int scan_ints(std::string_view text, int* out, int count);

// One real at text[pos], after white space, as strtod reads it in the C locale (decimal or
// hexadecimal, inf, infinity, nan), made finite: beyond the double range, and inf, give the
// largest finite double of the sign; nan gives 0. Moves `pos` past it; false, with `pos` left
// as it was, when no number starts there.
bool read_real(std::string_view text, std::size_t& pos, double& out);

// As atof, made finite as read_real.
double to_real(std::string_view text);

// As sscanf with "%lf%lf...": reads up to `count` reals into `out`, one after another, and gives
// how many it read; the values it does not reach keep what they held.
int scan_reals(std::string_view text, double* out, int count);

// Narrows to a float weight; values beyond the float range become infinities.
float to_weight(double value);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_CONVERSIONS_H
