// Off Windows the recording layer is linked into a test or benchmark program rather than into a
// module beside the game, so the program says which folder the traces go to, and which module
// handle the plugin it plays is loaded as.
#pragma once

#include <string>

namespace trace {

// The folder for the files of later recordings; the current folder until this is called.
void setTraceFolder(std::string folder);
void setOwnModule(const void* module);

}  // namespace trace
