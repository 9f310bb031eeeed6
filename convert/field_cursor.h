// The scene channel's fields as the lane takes them: first the field the
// scan holds, where it is still to be looked at, then the fields read ahead
// where they lie in the channel's buffer, a batch at a time. The channel's
// place and the scan's field move when the lane returns to the scan, to the
// field held then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "convert/scene_scan.h"
#include "runtime/runtime.h"

namespace convert {

class FieldCursor {
 public:
  // Fields read ahead at a time: some ten triangles' worth.
  static constexpr std::size_t kBatch = 32;

  // The field held is first the scan's `held`, where it is still to be
  // looked at (`waiting`), else an empty one, which holds nothing the lane
  // looks for. `marks` are the two bytes whose first places each field
  // carries.
  FieldCursor(runtime::Channels& channels, runtime::FieldMarks marks, std::string_view held, bool waiting)
      : channels_(channels), marks_(marks) {
    if (!waiting) return;
    runtime::FieldAhead& f = fields_[0];
    f.value = held.data();
    f.size = static_cast<std::uint32_t>(held.size());
    f.first_opening = static_cast<std::uint32_t>(std::min(held.find(marks.opening), held.size()));
    f.first_closing = static_cast<std::uint32_t>(std::min(held.find(marks.closing), held.size()));
  }
  FieldCursor(const FieldCursor&) = delete;  // next_ and end_ point into fields_
  FieldCursor& operator=(const FieldCursor&) = delete;

  // The field given last (or the scan's): the one held.
  const runtime::FieldAhead* held() const { return next_ - 1; }

  // The field behind the one held, which becomes the field held; none where
  // it does not lie ready.
  const runtime::FieldAhead* next() {
    if (!ready(1)) return nullptr;
    held_read_ = true;
    return next_++;
  }

  // The `n` fields behind the one held; none where they do not all lie
  // ready.
  const runtime::FieldAhead* peek(std::size_t n) { return ready(n) ? next_ : nullptr; }

  // The `n` fields peek gave are taken: the last becomes the field held.
  void hold(std::size_t n) {
    next_ += n;
    held_read_ = true;
  }

  // Whether the field held is the one the scan has in its field variable,
  // with no readable slack behind its value (the others lie in the buffer).
  bool held_is_the_scans() const { return !held_read_; }

  // The scan's variables as the statements leave them: the field held in
  // the field variable, the scene read up to it.
  void return_to_scan(runtime::StringValue& field, runtime::StringArea& area) {
    if (!held_read_) return;
    channels_.take_fields(kSceneChannel, *held());
    field.store_from_padded(area, held()->bytes());
  }

 private:
  // At least `n` fields read ahead behind the field held. A new batch goes
  // behind fields_[0], where the field held is kept.
  bool ready(std::size_t n) {
    if (static_cast<std::size_t>(end_ - next_) >= n) return true;
    fields_[0] = *held();
    if (held_read_) channels_.take_fields(kSceneChannel, fields_[0]);
    next_ = fields_ + 1;
    end_ = next_ + channels_.fields_ahead(kSceneChannel, marks_, fields_ + 1, kBatch);
    return static_cast<std::size_t>(end_ - next_) >= n;
  }

  runtime::Channels& channels_;
  const runtime::FieldMarks marks_;
  runtime::FieldAhead fields_[1 + kBatch];
  runtime::FieldAhead* next_ = fields_ + 1;  // the first not taken
  runtime::FieldAhead* end_ = fields_ + 1;   // behind the last read ahead
  bool held_read_ = false;  // the field held was read by the cursor, not the scan's
};

}  // namespace convert
