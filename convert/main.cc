#include "convert/main_sequence.h"
#include "host/posix_host.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  host::PosixHost host(argc, argv);
  runtime::Runtime rt(host);
  rt.start();
  convert::run_facetup(rt);
}
