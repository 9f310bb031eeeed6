// The words on the errors that a scene's contents cause, for the line that
// follows the report on a terminal (runtime::Explainer): a scene that ends
// inside a triangle, a vertex field that holds no vertex. Where is told as
// the scene's line, found only once the error has come.
#pragma once

#include "runtime/channels/channels.h"
#include "runtime/errors/explanation.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/string_value.h"

namespace convert {

class SceneErrors : public runtime::Explainer {
 public:
  // `field` and `vertex` are the scan's current field and vertex count.
  SceneErrors(const runtime::Channels& channels, const runtime::StringValue& field, const runtime::Single& vertex)
      : channels_(channels), field_(field), vertex_(vertex) {}

  void explain(int error_number, runtime::Explanation& words) const override;

 private:
  const runtime::Channels& channels_;
  const runtime::StringValue& field_;
  const runtime::Single& vertex_;
};

}  // namespace convert
