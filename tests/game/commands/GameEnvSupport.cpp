// The shared command-test doubles' class information, for this test executable.
#include "platform/ClassInfo.h"
#include "services/GameCommandTestSupport.h"

namespace cmdtest {
PLATFORM_CLASS_IMPL(Menu, platform::Object)
}  // namespace cmdtest
