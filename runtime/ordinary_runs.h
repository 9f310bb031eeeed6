// A shortcut of the scene scan's loop: a run of ordinary scene lines (triangles
// and lines passed over) converted at once, where nothing on the way can
// fail.
//
// The scan itself (convert/scene_scan.cc) reads a field per step, looks for
// its two texts in it and writes a triangle's vertices item by item. Over
// the millions of fields of a large scene most of that work is the
// statements' own: each field made into a value, each vertex cut as a value
// and written through an output statement. Here the same steps are taken on
// the bytes where they lie: fields in the scene channel's buffer, vertices
// copied into the raw channel's blocks, with the same polls and count rows
// in the same order, and the field variable left as the last read left it.
// Whatever is unusual (an object name, a quote, a control byte, a vertex
// the scan would refuse, a field not whole in the buffer, a block whose
// write could fail, little string room) ends the run before it, and the
// scan goes on statement by statement.
#pragma once

#include <cstddef>

#include "runtime/channels/channels.h"
#include "runtime/console/console.h"
#include "runtime/errors/errors.h"
#include "runtime/strings/numbers.h"
#include "runtime/strings/strings.h"

namespace runtime {

// The scan's texts and places, as the converter names them.
struct SceneRules {
  int scene_channel = 0;
  int raw_channel = 0;
  const StringValue& object_marker;    // a field holding it names an object
  const StringValue& triangle_opener;  // a field holding it opens a triangle
  const StringValue& vertex_start;     // a vertex is cut behind the first one
  const StringValue& vertex_end;       // up to the first one
  const StringValue& vertex_separator;  // written behind each vertex
  const StringValue& escape;           // the polled key that ends the program
  int count_row = 0;                   // shown at column 1 after each triangle
  const StringValue& count_picture;
};

// The scan's variables, as the run leaves them.
struct SceneVariables {
  StringValue& field;
  StringValue& key;
  Single& triangle_count;
  // The field held was read behind a triangle and is still to be looked at.
  bool& field_waiting;
};

class OrdinaryRuns {
 public:
  OrdinaryRuns(Channels& channels, Console& console, Strings& strings, Numbers& numbers, Errors& errors,
               bool shortcuts)
      : channels_(channels),
        console_(console),
        strings_(strings),
        numbers_(numbers),
        errors_(errors),
        shortcuts_(shortcuts) {}

  // Takes as many iterations of the scan's loop as form an ordinary run,
  // from where the loop stands (`field_waiting` or about to read a field);
  // none with the shortcuts off.
  void convert(const SceneRules& rules, const SceneVariables& scan);

 private:
  Channels& channels_;
  Console& console_;
  Strings& strings_;
  Numbers& numbers_;
  Errors& errors_;
  const bool shortcuts_;
};

}  // namespace runtime
