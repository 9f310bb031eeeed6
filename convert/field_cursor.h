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

  // `held` is the scan's field; `waiting`, whether it is still to be looked
  // at. `marks` are the two bytes whose first places each field carries.
  FieldCursor(runtime::Channels& channels, runtime::FieldMarks marks, std::string_view held, bool waiting)
      : channels_(channels), marks_(marks), waiting_(waiting) {
    if (!waiting) return;
    held_.value = held.data();
    held_.size = static_cast<std::uint32_t>(held.size());
    held_.first_opening = static_cast<std::uint32_t>(std::min(held.find(marks.opening), held.size()));
    held_.first_closing = static_cast<std::uint32_t>(std::min(held.find(marks.closing), held.size()));
  }

  // The next field to look at, which becomes the field held and waits until
  // it is passed or taken behind; none where it does not lie ready.
  const runtime::FieldAhead* next() {
    if (waiting_) return &held_;
    if (!ready(1)) return nullptr;
    hold(1);
    return &held_;
  }

  // The field held was looked at and nothing came of it.
  void pass() { waiting_ = false; }

  // The `n` fields behind the one held, not yet taken; none where they do
  // not all lie ready.
  const runtime::FieldAhead* peek(std::size_t n) { return ready(n) ? &batch_[next_] : nullptr; }

  // The `n` fields peek gave are taken: the last becomes the field held,
  // still to be looked at.
  void hold(std::size_t n) {
    held_ = batch_[next_ + n - 1];
    next_ += n;
    held_read_ = true;
    waiting_ = true;
  }

  // Whether a field held is one the scan has in its field variable, with no
  // readable slack behind its value (the others lie in the buffer).
  bool held_is_the_scans() const { return !held_read_; }

  // The scan's variables as the statements leave them: the field held in
  // the field variable, the scene read up to it; whether it waits.
  void return_to_scan(runtime::StringValue& field, runtime::StringArea& area, bool& waiting) {
    waiting = waiting_;
    if (!held_read_) return;
    channels_.take_fields(kSceneChannel, held_);
    field.store_from_padded(area, held_.bytes());
  }

 private:
  // At least `n` fields read ahead behind the field held.
  bool ready(std::size_t n) {
    if (count_ - next_ >= n) return true;
    if (held_read_) channels_.take_fields(kSceneChannel, held_);
    count_ = channels_.fields_ahead(kSceneChannel, marks_, batch_, kBatch);
    next_ = 0;
    return count_ >= n;
  }

  runtime::Channels& channels_;
  const runtime::FieldMarks marks_;
  runtime::FieldAhead batch_[kBatch];
  std::size_t count_ = 0;
  std::size_t next_ = 0;  // the first of batch_ not taken
  runtime::FieldAhead held_;
  bool held_read_ = false;  // held_ was read by the cursor, not the scan's
  bool waiting_;
};

}  // namespace convert
