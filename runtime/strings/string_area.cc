#include "runtime/strings/string_area.h"

#include "runtime/errors/errors.h"

namespace runtime {

void StringArea::out_of_room() { errors_.raise_error(14); }

void StringArea::too_complex() { errors_.raise_error(16); }

}  // namespace runtime
