// The words on a channel's error: which file, and why, as far as the
// channels know (see Explainer). What the failing operation was doing is
// noted where the error is raised, by value: a channel that failed may be
// gone by the time the words are asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "runtime/channels/host_errors.h"
#include "runtime/channels/read_place.h"
#include "runtime/channels/text_channel.h"
#include "runtime/errors/explanation.h"

namespace runtime {

class ChannelErrorWords : public Explainer {
 public:
  // (A failure the host noted before is none of this run's.)
  explicit ChannelErrorWords(host::Host& host) : host_(host) { host_.forget_failure(); }

  // An open of `name` begins; the host's last failure is forgotten, so that
  // only a failure of this open can give its reason.
  const Explainer& opening(std::string_view name, ChannelMode mode);
  // Where the name was found on the host, as far as it was.
  void found_at(const std::string& host_path) { host_path_ = host_path; }
  // The name broke a naming rule: `why` says which, in words.
  const Explainer& name_refused(std::string why);

  // A read of the file `c` failed, or found what its field cannot be.
  const Explainer& reading_failed(const TextChannel& c);
  // A host call of a transfer (a read, a write, a close) failed, or a write
  // was taken only in part.
  void transfer_failed(const TextChannel& c, HostCall call, host::Fault fault);
  void write_fell_short(const TextChannel& c);

  void explain(int error_number, Explanation& words) const override;

  // place_read_to for `c`, found once for a place (the scene is read again
  // for it): the program's own words on an error may ask for it too.
  const ReadPlace& place_of(const TextChannel& c) const;

 private:
  enum class Doing { opening, reading, transfer };
  void explain_open(int error_number, Explanation& words) const;
  void explain_reading(int error_number, Explanation& words) const;
  void explain_transfer(int error_number, Explanation& words) const;
  // The host's reason for the failed call, or words for the fault.
  std::string_view reason(host::Fault fault) const;
  // A missing folder on the way to the file: "no folder X in Y".
  bool add_missing_folder(Explanation& words) const;

  host::Host& host_;
  Doing doing_ = Doing::opening;
  std::string name_;
  ChannelMode mode_ = ChannelMode::input;
  std::string host_path_;
  std::string why_;
  HostCall call_ = HostCall::read;
  host::Fault fault_ = host::Fault::none;
  // The input channel a read failed on: input channels stay open after.
  const TextChannel* reading_ = nullptr;
  mutable std::optional<ReadPlace> place_;
  mutable const TextChannel* place_channel_ = nullptr;
};

}  // namespace runtime
