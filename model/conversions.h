// Text-to-number conversions for attribute values, with the usual C library semantics (leading
// white space skipped, conversion stops at the first character that cannot continue the number,
// no number gives 0) but without undefined results: integers out of range saturate.
#ifndef ORINLINK_MODEL_CONVERSIONS_H
#define ORINLINK_MODEL_CONVERSIONS_H

#include <cstddef>
#include <string_view>

namespace orlk::model {

// As atoi.
int to_int(std::string_view text);

// As sscanf with "%d%d...": reads up to `count` integers separated by white space into `out` and
// gives how many it read.
int scan_ints(std::string_view text, int* out, int count);

// As atof. Attribute values are short (at most 49 bytes); a longer text is read from its first 63.
double to_real(std::string_view text);

// As sscanf with "%lf%lf...": reads up to `count` reals and gives how many it read.
int scan_reals(std::string_view text, double* out, int count);

// Narrows to a float weight; values beyond the float range become infinities.
float to_weight(double value);

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_CONVERSIONS_H
