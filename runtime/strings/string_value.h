// A counted text of 0 to 32767 bytes with value semantics.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "runtime/strings/short_bytes.h"
#include "runtime/strings/string_area.h"

namespace runtime {

class StringValue {
 public:
  // Texts this short (most fields, vertices and names) need no heap block.
  static constexpr std::size_t kLocalBytes = 40;  // as copy_40 moves them

  // The shared empty value: no room, no intermediate slot. Written out so
  // that `return {}` does not clear the whole room first.
  StringValue() {}  // NOLINT(modernize-use-equals-default)

  // A constant of the program's own; takes no room in the string area.
  // Its bytes stay as they are for as long as the program runs.
  static StringValue literal(std::string_view text) {
    StringValue v;
    v.view_ = text;
    return v;
  }

  // A new value holding `bytes`, charged to `area`. Raises 14 when it does
  // not fit and 16 when `intermediate` and 20 intermediates are alive. The
  // caller keeps the length within kMaxStringLength.
  static StringValue make(StringArea& area, std::string_view bytes, bool intermediate = true) {
    StringValue v = make_filled(area, bytes.size(), [&](char* out) { copy_short(out, bytes.data(), bytes.size()); },
                                intermediate);
    return v;
  }

  // Stores a new value of `bytes` in this variable, as make and a move
  // would, without the value in between: the new value's slot and room are
  // asked for first (16 and 14 raised as there), then the old value's room
  // is given back. `bytes` is followed by enough readable bytes that a
  // short text is copied in one fixed-size move (a channel's buffer); a
  // value read back soon after it was written is then read by the same
  // moves it was written with, which the processor passes on at once.
  void store_from_padded(StringArea& area, std::string_view bytes) {
    if (bytes.empty()) {
      release();
      return;
    }
    area.add_intermediate();
    area.take(string_cost(bytes.size()));
    area.drop_intermediate();  // stored at once: no longer intermediate
    release();
    area_ = &area;
    char* out = local_;
    if (bytes.size() <= kLocalBytes) {
      copy_40(out, bytes.data());
    } else {
      body_ = std::make_unique_for_overwrite<char[]>(bytes.size());
      out = body_.get();
      std::memcpy(out, bytes.data(), bytes.size());
    }
    view_ = std::string_view(out, bytes.size());
  }

  // Whether kLocalBytes bytes can be read from any of bytes()' positions
  // (a short text inside the value: its room is twice what it holds).
  bool padded() const { return view_.data() == local_; }

  // A new value of `length` bytes that `fill` writes in place, so a result
  // is copied exactly once.
  template <class Fill>
  static StringValue make_filled(StringArea& area, std::size_t length, Fill&& fill, bool intermediate = true) {
    StringValue v;
    if (length == 0) return v;
    if (intermediate) area.add_intermediate();
    area.take(string_cost(length));
    v.area_ = &area;
    v.intermediate_ = intermediate;
    char* out = v.local_;
    if (length > kLocalBytes) {
      v.body_ = std::make_unique_for_overwrite<char[]>(length);
      out = v.body_.get();
    }
    fill(out);
    v.view_ = std::string_view(out, length);
    return v;
  }

  // Copying a value copies its bytes into new room; moving takes over the
  // body without copying.
  StringValue(const StringValue& other) { copy_from(other); }
  StringValue(StringValue&& other) noexcept { steal(other); }
  StringValue& operator=(const StringValue& other) {
    if (this != &other) {
      StringValue copy(other);
      copy.end_intermediate();
      *this = std::move(copy);
    }
    return *this;
  }
  // Storing a value in a variable: the old value's room is given back at
  // once, and a stored value is no longer intermediate.
  StringValue& operator=(StringValue&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
      end_intermediate();
    }
    return *this;
  }
  ~StringValue() { release(); }

  std::string_view bytes() const { return view_; }
  std::size_t length() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  // Made by literal (or the empty value): bytes that never change, so the
  // same bytes() is the same text.
  bool is_literal() const { return area_ == nullptr; }
  unsigned char at(std::size_t index0) const { return static_cast<unsigned char>(view_[index0]); }

  // An operation has used this value as its operand: an intermediate value
  // gives its slot back.
  void end_intermediate() const {
    if (intermediate_) {
      intermediate_ = false;
      area_->drop_intermediate();
    }
  }

 private:
  void copy_from(const StringValue& other) {
    if (other.area_ == nullptr) {
      view_ = other.view_;  // a literal or the empty value
      return;
    }
    *this = make(*other.area_, other.view_, false);
  }
  void steal(StringValue& other) noexcept {
    view_ = std::exchange(other.view_, {});
    area_ = other.area_;
    intermediate_ = other.intermediate_;
    if (area_ == nullptr) return;  // a literal or the empty value: no room to take over
    other.area_ = nullptr;
    other.intermediate_ = false;
    if (view_.data() == other.local_) {
      // A short body lives inside the value itself and moves with it, as
      // one fixed-size copy.
      copy_40(local_, other.local_);
      view_ = std::string_view(local_, view_.size());
    } else {
      body_ = std::move(other.body_);
    }
  }
  [[gnu::always_inline]] void release() noexcept {
    if (area_ != nullptr) {
      end_intermediate();
      area_->give_back(string_cost(view_.size()));
      area_ = nullptr;
      body_.reset();  // only a value with room can have a body
    }
    view_ = {};
  }


  std::string_view view_;
  std::unique_ptr<char[]> body_;
  char local_[2 * kLocalBytes];
  StringArea* area_ = nullptr;
  mutable bool intermediate_ = false;
};

}  // namespace runtime
