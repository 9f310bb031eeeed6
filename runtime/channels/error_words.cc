/*
 * Notes what a channel was doing when it failed and turns that, with an error number, into a
 * sentence for the user. An open is noted by opening, then by what found_at or name_refused adds;
 * a failed read or transfer overwrites the state with its own. Later explain picks one of three
 * wordings by doing_, the last state noted. The host's own words for a failure come before the
 * fixed tables, which answer only where it gave none that fit. Words are built on demand, and
 * place_of keeps the last place it looked up.
 */
#include "runtime/channels/error_words.h"

#include <utility>

#include "runtime/errors/error_numbers.h"

namespace runtime {
namespace {

using host::Fault;

// Words for a fault, where the host gave none of its own.
std::string_view fault_words(Fault fault) {
  switch (fault) {
    case Fault::not_found: return "no such file";
    case Fault::path_not_found: return "a folder on its path does not exist";
    case Fault::access_denied: return "access is refused";
    case Fault::sharing_violation: return "it is in use by another program";
    case Fault::lock_violation: return "another program holds it (another run, say)";
    case Fault::no_directory_entry: return "the folder can take no more entries";
    case Fault::write_protected: return "the disk is write-protected";
    case Fault::no_space: return "no space is left on the disk";
    case Fault::too_many_files: return "too many files are open";
    case Fault::not_ready: return "the drive is not ready";
    case Fault::io_error: return "the device failed";
    case Fault::bad_unit: return "no such device";
    case Fault::out_of_memory: return "the system has no memory left";
    default: return "the system refused it";
  }
}

// Words for an open's error, where the host gave no reason.
std::string_view error_words(int error_number) {
  switch (error_number) {
    // An error number tells less than a fault: this one has words for two causes that fault_words
    // keeps apart.
    case kPermissionDenied: return "it is in use by another program, or the disk is write-protected";
    case kPathFileAccessError: return "access is refused";
    case kTooManyFiles: return "too many files are open, or the folder can take no more";
    case kDiskFull: return "no space is left on the disk";
    case kDeviceIoError: return "the device failed";
    default: return "the system refused it";
  }
}

// Splits a path together with folder_of: "/data/x.txt" gives "x.txt" and "/data". A path without a
// slash is its own last component.
std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at 0 would leave an empty folder name, so "/x.txt" is told to lie in "/".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

const Explainer& ChannelErrorWords::opening(std::string_view name, ChannelMode mode) {
  doing_ = Doing::opening;
  name_ = name;
  mode_ = mode;
  // An empty host path makes explain_open fall back on the name as the program gave it, so one
  // left from an earlier open must not stay.
  host_path_.clear();
  why_.clear();
  host_.forget_failure();
  return *this;
}

// Adds to the open already noted, so it comes after opening, which clears why_. Only the words for
// kBadFileName use it.
const Explainer& ChannelErrorWords::name_refused(std::string why) {
  why_ = std::move(why);
  return *this;
}

const Explainer& ChannelErrorWords::reading_failed(const TextChannel& c) {
  doing_ = Doing::reading;
  // Only the pointer is kept: line and offset are worked out from the channel when explain runs,
  // so it must still exist then, unmoved since the failure.
  reading_ = &c;
  host_path_ = c.host_path;
  return *this;
}

void ChannelErrorWords::transfer_failed(const TextChannel& c, HostCall call, Fault fault) {
  // The channel's mode decides, not the call: a failed close of an input channel is told as a
  // reading too, with its place.
  doing_ = c.mode == ChannelMode::input ? Doing::reading : Doing::transfer;
  reading_ = c.mode == ChannelMode::input ? &c : nullptr;
  host_path_ = c.host_path;
  call_ = call;
  fault_ = fault;
}

// A write taken only in part brings no fault along, so no_space is supplied for it.
void ChannelErrorWords::write_fell_short(const TextChannel& c) { transfer_failed(c, HostCall::write, Fault::no_space); }

void ChannelErrorWords::explain(int error_number, Explanation& words) const {
  switch (doing_) {
    case Doing::opening:
      explain_open(error_number, words);
      return;
    case Doing::reading:
      explain_reading(error_number, words);
      return;
    case Doing::transfer:
      explain_transfer(error_number, words);
      return;
  }
}

void ChannelErrorWords::explain_open(int error_number, Explanation& words) const {
  const std::string_view file = host_path_.empty() ? std::string_view(name_) : std::string_view(host_path_);
  switch (error_number) {
    case kBadFileName:
      words.add("bad file name ").add_name(name_).add(": ").add_name(why_);
      return;
    case kFileNotFound:
      if (mode_ == ChannelMode::output) {
        words.add("cannot create ").add_name(file).add(": a part of its name is not found");
        return;
      }
      words.add("no file ").add_name(last_component(file)).add(" in ").add_name(folder_of(file));
      words.add(" (letter case is ignored)");
      return;
    case kPathNotFound:
      // False means that no words were added yet, so the general sentence can follow without
      // doubling.
      if (add_missing_folder(words)) return;
      words.add("cannot open ").add_name(file).add(": ").add(reason(Fault::path_not_found));
      return;
    case kFileAlreadyOpen:
      words.add("will not write ").add_name(file).add(": this run has that file open already");
      return;
    case kBadFileMode:
      words.add_name(name_).add(mode_ == ChannelMode::input ? " is a device that cannot be read"
                                                             : " is a device that cannot be written");
      return;
    case kDeviceUnavailable:
      words.add("cannot open ").add_name(name_).add(": no such drive or device");
      return;
    // Nothing is added for these two, and the explanation stays as it came.
    case kBadFileNameOrNumber:
    case kOutOfMemory:
      return;
    default: {
      // The reason is sought in three steps: the host's words, the words for its fault, and, where
      // no failure was noted since opening, those for the error number.
      const host::Failure failure = host_.last_failure();
      words.add("cannot open ").add_name(file).add(mode_ == ChannelMode::input ? " to read: " : " to write: ");
      if (failure.fault == Fault::none)
        words.add(error_words(error_number));
      else
        words.add(failure.words.empty() ? fault_words(failure.fault) : failure.words);
    }
  }
}

bool ChannelErrorWords::add_missing_folder(Explanation& words) const {
  // The first folder on the way that is not there, in any letter case.
  for (std::size_t slash = host_path_.find('/', 1); slash != std::string::npos;
       slash = host_path_.find('/', slash + 1)) {
    // The search starts at 1 to skip a root slash, whose prefix would be empty. For
    // "/data/in/x.txt" the slashes at 5 and 8 give "/data" and "/data/in"; the file itself is
    // never tested.
    const auto matched = host_.match_existing(host_path_.substr(0, slash), false);
    if (!matched.ok()) return false;
    if (!host_.identity_of_path(matched.value)) {
      words.add("no folder ").add_name(last_component(matched.value)).add(" in ");
      words.add_name(folder_of(matched.value)).add(" (letter case is ignored)");
      return true;
    }
  }
  return false;
}

void ChannelErrorWords::explain_reading(int error_number, Explanation& words) const {
  // A channel that a read failed on stays open until the words are told.
  const ReadPlace& place = place_of(*reading_);
  words.add_name(host_path_);
  if (place.line != 0)
    words.add(", line ").add_number(place.line);
  else
    words.add(", byte ").add_number(place.offset);
  switch (error_number) {
    case kInputPastEndOfFile:
      words.add(": the file ends where a field was to begin");
      return;
    case kIllegalFunctionCall:
      words.add(": a field longer than 32766 bytes");
      return;
    case kOutOfStringSpace:
      words.add(": a field too long for the room left");
      return;
    default:
      words.add(": it cannot be read on: ").add(reason(fault_));
  }
}

void ChannelErrorWords::explain_transfer(int error_number, Explanation& words) const {
  // Block by block or many blocks at once, the same disk may end a write
  // short or refuse the next: the words do not tell the two apart.
  if (error_number == kDiskFull) {
    words.add("the disk filled while writing ").add_name(host_path_);
    words.add(": no space is left on it, or a file-size limit is reached");
    return;
  }
  words.add(call_ == HostCall::close ? "cannot close " : "cannot write ").add_name(host_path_).add(": ");
  words.add(reason(fault_));
}

const ReadPlace& ChannelErrorWords::place_of(const TextChannel& c) const {
  // The place is looked up again when the channel or its position differs: with read_before 4096
  // and pos 10, a kept place serves only if its offset is 4106.
  if (!place_ || place_channel_ != &c || place_->offset != c.read_before + c.pos) {
    place_ = place_read_to(host_, c);
    place_channel_ = &c;
  }
  return *place_;
}

std::string_view ChannelErrorWords::reason(Fault fault) const {
  const host::Failure failure = host_.last_failure();
  // The host's last failure may belong to another call than the one noted, so its words are taken
  // only when the faults agree.
  if (failure.fault == fault && !failure.words.empty()) return failure.words;
  return fault_words(fault);
}

}  // namespace runtime
