/*
 * Hands the platform a wrapper that runs a given step in a try block and catches only
 * XKCodingException, logging it with its road.
 */
#include "kit/XKFaultGuard.h"

#include "kit/coding/XKDecoder.h"
#include "platform/Log.h"
#include "platform/Recoverable.h"

namespace {
void guard(const char* road, const std::function<void()>& step) {
    try {
        step();
    } catch (const XKCodingException& e) {
        platform::logError("%s: %s: %s", road, e.name().c_str(), e.what());
    }
}
}  // namespace

void xkInstallFaultGuard() { platform::setStepGuard(&guard); }
