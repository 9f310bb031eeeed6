/*
 * Raises the errors for a refused take or add_intermediate, which has changed no counter.
 */
#include "runtime/strings/string_area.h"

#include "runtime/errors/errors.h"

namespace runtime {

void StringArea::raise_out_of_string_space() { errors_.raise_error(kOutOfStringSpace); }

void StringArea::raise_too_complex() { errors_.raise_error(kStringFormulaTooComplex); }

}  // namespace runtime
