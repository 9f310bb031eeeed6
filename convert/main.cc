#include "convert/information_request.h"
#include "convert/main_sequence.h"
#include "convert/source_files.h"
#include "host/native_host.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  host::NativeHost host(argc, argv);
  // Error reports tell the converter's files by number.
  runtime::number_source_files(convert::kSourceFiles);
  // The runtime first, before anything else takes memory: from its first
  // step on, a failed allocation is "Out of memory" with its report, where
  // before it nobody could tell it.
  runtime::Runtime rt(host);
  // Answered before the terminal is taken over: plain lines that a pager can
  // take, with the keyboard and the screen left as they are.
  convert::answer_information_request(host);
  rt.start();
  convert::run_facetup(rt);
}
