#include "platform/platform.h"

namespace tolvane::platform {

Platform& Current() {
  static Platform current;
  return current;
}

void Install(const Platform& p) { Current() = p; }

}  // namespace tolvane::platform
