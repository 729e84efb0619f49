/*
 * Registers the account's text fields as properties under their member names; a field added to the
 * class needs its own line here to become a property as well.
 */
#include "game/records/QVFacebookAccount.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeAccount(platform::ClassInfo& i) {
    using A = QVFacebookAccount;
    XK_PROPERTY(i, A, facebookId);
    XK_PROPERTY(i, A, accessToken);
    XK_PROPERTY(i, A, accessTokenValidUntil);
    XK_PROPERTY(i, A, userName);
    XK_PROPERTY(i, A, firstName);
    XK_PROPERTY(i, A, lastName);
    XK_PROPERTY(i, A, fullName);
    XK_PROPERTY(i, A, gender);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVFacebookAccount, platform::Object, describeAccount)
