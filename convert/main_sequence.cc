#include "convert/main_sequence.h"

namespace convert {

void run_facetup(runtime::Runtime& rt) { rt.errors.end_program(); }

}  // namespace convert
