/*
 * One process-wide Platform, filled by SystemPlatform with the system parts it owns.
 */
#include "platform/platform.h"

namespace tolvane::platform {

Platform& Current() {
  static Platform current;
  return current;
}

// Copies the pointers only; the objects behind them stay owned by the caller.
void Install(const Platform& p) { Current() = p; }

SystemPlatform::SystemPlatform(int argc, char** argv)
    : process_(MakeSystemProcess(argc, argv)),
      files_(MakeSystemFiles()),
      dialogs_(MakeSystemDialogs()),
      events_(MakeSystemEvents()),
      profile_(MakeSystemProfile()) {
  Install({process_.get(), files_.get(), dialogs_.get(), events_.get(), profile_.get()});
}

}  // namespace tolvane::platform
