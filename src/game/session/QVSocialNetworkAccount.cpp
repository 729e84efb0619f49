/*
 * Holds the installed account in one static that the three functions share; setting null
 * uninstalls it.
 */
#include "game/session/QVSocialNetworkAccount.h"

namespace {
std::shared_ptr<QVSocialNetworkAccount>& installed() {
    static std::shared_ptr<QVSocialNetworkAccount> account;
    return account;
}
}  // namespace

std::shared_ptr<QVSocialNetworkAccount> QVSocialNetworkAccount::shared() { return installed(); }
void QVSocialNetworkAccount::setShared(std::shared_ptr<QVSocialNetworkAccount> account) { installed() = std::move(account); }
bool QVSocialNetworkAccount::sharedIsLoggedIn() {
    // The local copy keeps the account alive through the call, even if it is replaced meanwhile.
    auto account = installed();
    return account && account->isLoggedIn();
}
