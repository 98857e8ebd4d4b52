// Off Windows the recording layer is linked into a test or benchmark program rather than into a
// module beside the game, so the program says which folder the traces go to.
#pragma once

#include <string>

namespace trace {

// The folder for the files of later recordings; the current folder until this is called.
void setTraceFolder(std::string folder);

}  // namespace trace
