// The help page's address in the player's language, its default page and its one loading view.
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVHelpMenu.h"
#include "kit/ui/XKAsyncImageView.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "support/TestPaths.h"

namespace {

// The fixture adds the help menu to the map-menu setup: it loads the layouts of Rewards.json from
// the source tree and registers the help menu's class after the base SetUp has run.
class HelpMenu : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/Rewards.json");
        qvRegisterHelpMenu();
    }
};

TEST_F(HelpMenu, ThePageIsTheLocalizedOneAndTheDefaultWithoutAnAddress) {
    const struct {
        const char *url, *locale, *expected;
    } cases[] = {
        {"http://127.0.0.1:8080/help/help.html", "pt-BR", "http://127.0.0.1:8080/help/help-pt_BR.html"},
        {"http://127.0.0.1:8080/help/help.html", "en-US", "http://127.0.0.1:8080/help/help-en_US.html"},
        {"http://host/a.html#b.html", "de-DE", "http://host/a-de_DE.html#b-de_DE.html"},  // every ".html"
        {"http://host/help", "fr-FR", "http://host/help"},                                 // none: unchanged
    };
    // The locale goes in before each ".html" with its dash turned into an underscore, so
    // "help.html" with "pt-BR" becomes "help-pt_BR.html".
    for (const auto& c : cases) EXPECT_EQ(QVHelpMenu::localizedUrl(c.url, c.locale), c.expected) << c.url;

    auto help = QVHelpMenu::create();
    EXPECT_EQ(help->pageAddress(), platform::Bundle::main().infoDictionary()[QVHelpMenu::kDefaultPageKey].stringValue());
    EXPECT_FALSE(help->pageAddress().empty()) << "the bundle names a default page";
    // The setter is called through its selector string, so the name binding is tested as well; the
    // given address then replaces the bundle's default.
    platform::callMethod(*help, "setUrl:", {platform::Value("http://host/tos.html")});
    EXPECT_EQ(help->pageAddress(), "http://host/tos.html");
}

TEST_F(HelpMenu, OnlyTheFirstLoadShowsTheLoadingViewAndAFailureHidesIt) {
    auto help = QVHelpMenu::create();
    help->setUrl("http://host/help.html");
    help->show();
    ASSERT_TRUE(help->webView);
    // The address set above is the plain one; the web view is asked for the localized form.
    EXPECT_EQ(help->webView->requestedURL(), "http://host/help-en_US.html");
    env.loop->runUntilIdle();
    ASSERT_TRUE(help->loadingView);
    EXPECT_TRUE(help->loadingView->isHidden()) << "the failed load hides it";
    // The view is only hidden after the failure, not released, so its pointer can be compared
    // after the second start.
    const auto first = help->loadingView;
    help->webViewDidStartLoad(*help->webView);
    EXPECT_EQ(help->loadingView, first);
    EXPECT_TRUE(help->loadingView->isHidden()) << "a later load shows no loading view";
}

}  // namespace
