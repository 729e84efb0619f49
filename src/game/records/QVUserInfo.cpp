/*
 * Holds the latest account summary and user id in two function-local statics and fills them from
 * reply metadata. installMetadataHandlers puts two handlers into QVMetadataHost; each casts the
 * object it is given and stores the result through the setters here. registerClasses enters both
 * classes in the class registry.
 */
#include "game/records/QVUserInfo.h"

#include <mutex>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "services/QVMetadataDelegate.h"

namespace {

void describeUserInfo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVUserInfo, isTutorialComplete);
    XK_PROPERTY(i, QVUserInfo, isSpender);
    XK_PROPERTY(i, QVUserInfo, hardCurrency);
    XK_PROPERTY(i, QVUserInfo, usdSpent);
    XK_PROPERTY(i, QVUserInfo, facebookRewardDate);
}
void describeUser(platform::ClassInfo& i) { XK_PROPERTY(i, QVUser, id); }

// Returned by reference, so the getter and the setter work on one object; it holds null until
// something is stored.
std::shared_ptr<QVUserInfo>& sharedInfo() {
    static std::shared_ptr<QVUserInfo> info;
    return info;
}
std::string& sharedUserId() {
    static std::string id;
    return id;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVUserInfo, platform::Object, describeUserInfo)
PLATFORM_CLASS_IMPL_WITH(QVUser, platform::Object, describeUser)

std::shared_ptr<QVUserInfo> QVUserInfo::sharedInstance() { return sharedInfo(); }
void QVUserInfo::setSharedInstance(std::shared_ptr<QVUserInfo> info) { sharedInfo() = std::move(info); }
const std::string& QVUserInfo::userId() { return sharedUserId(); }
void QVUserInfo::setUserId(std::string userId) { sharedUserId() = std::move(userId); }

void QVUserInfo::registerClasses() {
    // The flag makes repeated calls harmless: the registrations run on the first call only.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVUserInfo::staticClassInfo());
        r.registerClass(QVUser::staticClassInfo());
    });
}

void QVUserInfo::installMetadataHandlers() {
    // Null or an object of another class fails the cast, and the instance stored before stays.
    QVMetadataHost::userInfoHandler() = [](const platform::ObjectPtr& info) {
        if (auto i = std::dynamic_pointer_cast<QVUserInfo>(info)) setSharedInstance(i);
    };
    QVMetadataHost::userHandler() = [](const platform::ObjectPtr& user) {
        if (auto u = std::dynamic_pointer_cast<QVUser>(user)) setUserId(u->id);
    };
}
