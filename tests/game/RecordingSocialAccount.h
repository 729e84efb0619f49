#pragma once
// An installed social-network account that records what the menus ask of it.
#include <memory>
#include <string>
#include <vector>

#include "game/session/QVSocialNetworkAccount.h"

struct RecordingSocialAccount : QVSocialNetworkAccount {
    // Installs one for the scope of a test.
    static std::shared_ptr<RecordingSocialAccount> install() {
        auto a = std::make_shared<RecordingSocialAccount>();
        QVSocialNetworkAccount::setShared(a);
        return a;
    }
    bool isLoggedIn() const override { return loggedIn; }
    void login() override { ++logins; }
    void logout() override { ++logouts; }
    void testPost() override { ++testPosts; }
    void shareImage(const platform::ImagePtr& image) override { images.push_back(image); }
    void postGoalCompletedWithAction(const std::string& action, const std::string&, const std::string&) override { goalPosts.push_back(action); }

    bool loggedIn = false;
    int logins = 0, logouts = 0, testPosts = 0;
    std::vector<platform::ImagePtr> images;
    std::vector<std::string> goalPosts;
};
