// The Windows build of the runner is the one that loads twinholster.asi, so it plays every run
// itself; the in-process build exists only on Linux.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "runner/wine_relay.h"

namespace runner {

// Text mode would turn every line end into CR LF.
void prepareOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::optional<int> relayUnlessNative(const Options& options, const std::vector<std::string>&,
                                     const std::string&) {
  if (!options.native) return std::nullopt;
  std::cerr << "twinholster_runner: this build plays twinholster.asi; --native belongs to the "
               "Linux runner\n";
  return 2;
}

}  // namespace runner
