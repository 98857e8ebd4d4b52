// Carries one native call through the host's init / push / call protocol.
#include "natives/invoke.h"

#include "host/host_api.h"

namespace twinholster {

const UINT64* invokeNative(NativeHash hash, std::initializer_list<ArgWord> words) {
  nativeInit(hash);
  for (ArgWord word : words) nativePush64(word);
  return nativeCall();
}

}  // namespace twinholster
