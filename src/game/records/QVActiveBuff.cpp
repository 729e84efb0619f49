/*
 * Answers questions about a running boost by combining its stored fields with the static game data
 * and the server's clock. Expiry includes the end moment: a start of 1000 and 1.5 hours give 1000
 * + 5400, so it is expired from 6400 on.
 */
#include "game/records/QVActiveBuff.h"

#include "game/data/QVRowSupport.h"
#include "game/data/QVTechStaticObjects.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "services/XKStaticObject.h"

namespace {
void describeBuff(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVActiveBuff, buffId);
    XK_PROPERTY(i, QVActiveBuff, startTime);
    XK_PROPERTY(i, QVActiveBuff, durationHours);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVActiveBuff, platform::Object, describeBuff)

std::shared_ptr<QVBuffStaticObject> QVActiveBuff::buffStaticObject() const {
    // Looked up on each call, with nothing kept in the record.
    return XKStaticObject::lookupObjectById<QVBuffStaticObject>(buffId);
}

// Start times are the server's Unix seconds, so the server's clock decides, never the device's.
bool QVActiveBuff::isExpired() const { return qvrow::serverNow() >= startTime + durationHours * 3600.0; }

bool QVActiveBuff::isGuildBuff() const {
    auto row = buffStaticObject();
    return row && row->isGuildBuff;
}
