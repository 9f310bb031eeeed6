/*
 * Carries one run from command line to program end. An empty command gets the usage text; any
 * other yields a scene name and a raw name, which are opened as channels before the scan.
 * scan_scene is handed only the runtime, so the files reach it through the channels opened here.
 */
#include "convert/main_sequence.h"

#include "convert/file_names.h"
#include "convert/scene_scan.h"
#include "convert/usage_text.h"

namespace convert {
namespace {

using runtime::ChannelMode;
using runtime::Order;
using runtime::StringValue;

const StringValue kVersionText = StringValue::literal(kVersion);
// help_text loops over the whole of kUsageLines, but here entries are picked by index: one added
// there also needs a constant and a row in show_usage.
const StringValue kUsage1 = StringValue::literal(kUsageLines[0]);
const StringValue kUsage2 = StringValue::literal(kUsageLines[1]);
const StringValue kUsage3 = StringValue::literal(kUsageLines[2]);
const StringValue kUsage4 = StringValue::literal(kUsageLines[3]);
const StringValue kUsage5 = StringValue::literal(kUsageLines[4]);
const StringValue kProcessing = StringValue::literal("FACETUP: Processing ");
const StringValue kAs = StringValue::literal(" as ");
// Said at the end of a run that found nothing to convert: most scenes not
// written by the exporter are, and an empty raw file alone tells nobody why.
constexpr std::string_view kNothingFoundNote =
    "facetup: no Morrowdraft object name or triangle found; see INPUT in " FACETUP_MANUAL "\r\n";

// The version completes the first usage line, so no end_line comes between them.
void show_usage(runtime::Runtime& rt, const StringValue& version) {
  auto& console = rt.console;
  console.show_text(kUsage1);
  console.show_text(version);
  console.end_line();
  console.show_text(kUsage2);
  console.end_line();
  console.show_text(kUsage3);
  console.end_line();
  console.show_text(kUsage4);
  console.end_line();
  console.show_text(kUsage5);
  console.end_line();
}

// One row built from four items: "scene" gives "FACETUP: Processing SCENE.pov as SCENE.raw".
void show_file_names(runtime::Runtime& rt, const FileNames& names) {
  auto& console = rt.console;
  console.move_cursor(1, 1);
  console.show_text(kProcessing);
  console.show_text(names.input);
  console.show_text(kAs);
  console.show_text(names.output);
  console.end_line();
}

}  // namespace

void run_facetup(runtime::Runtime& rt) {
  rt.console.clear_screen();
  StringValue version = kVersionText;
  StringValue command;
  command = rt.strings.command_tail(rt.host.arguments());
  if (rt.strings.compare_text(command, StringValue{}) == Order::equal) {
    show_usage(rt, version);
    // No return follows: the code below relies on this call not coming back, or it would derive
    // names from an empty command.
    rt.errors.end_program();
  }
  const FileNames names = derive_file_names(rt.strings, command);
  // The scene first: a missing scene must not create or empty a raw file.
  rt.channels.open_channel(names.input, ChannelMode::input, kSceneChannel);
  rt.channels.open_channel(names.output, ChannelMode::output, kRawChannel);
  show_file_names(rt, names);
  // Must precede end_program, which ends the run.
  if (!scan_scene(rt)) rt.errors.set_closing_note(kNothingFoundNote);
  rt.channels.close_channels({kRawChannel});
  rt.channels.close_channels({kSceneChannel});
  rt.errors.end_program();
}

}  // namespace convert
