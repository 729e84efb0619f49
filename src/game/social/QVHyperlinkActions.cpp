/*
 * Turns a tap on a chat link into its effect: a map move, a guild page, a speed-up request, a
 * crate page or a web page. Each action object carries the link's raw text and parses it anew in
 * execute(), so nothing parsed is kept between showing the link and tapping it. The static text
 * functions give what the reader sees in place of the raw text. qvRegisterChatLinks() ties
 * matcher, shown text and factory together, one entry for each kind.
 */
#include "game/social/QVHyperlinkActions.h"

#include <mutex>

#include "game/commands/QVArmyCommands.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/model/QVPlayer.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/URLOpener.h"
#include "services/XKLocalizer.h"

PLATFORM_CLASS_IMPL(QVWorldPositionLinkAction, QVHyperlinkAction)
PLATFORM_CLASS_IMPL(QVGuildLinkAction, QVHyperlinkAction)
PLATFORM_CLASS_IMPL(QVGuildHelpAction, QVHyperlinkAction)
PLATFORM_CLASS_IMPL(QVShowCrateInfoLinkAction, QVHyperlinkAction)
PLATFORM_CLASS_IMPL(QVOpenUrlAction, QVHyperlinkAction)

using platform::Value;

// --- position ------------------------------------------------------------------------------------

QVHexPair QVWorldPositionLinkAction::hexOfText(const std::string& text) {
    const QVHexCoord hex = QVGotoLocationMenu::hexFromFriendly(QVGotoLocationMenu::friendlyCoordinatesFromText(text));
    return {hex.x, hex.y};
}

// The one shared slot for the map callback. It is handed out by reference so that the game can
// assign to it, and it is built on first use, so the order in which files initialise their statics
// does not matter.
std::function<void(QVHexPair)>& QVWorldPositionLinkAction::goToWorldHex() {
    static std::function<void(QVHexPair)> f;
    return f;
}

void QVWorldPositionLinkAction::execute() {
    // An empty std::function tests false. Calling it without this test would throw
    // std::bad_function_call.
    if (auto& go = goToWorldHex()) go(hexOfText(hyperlinkText));
}

// --- guild ---------------------------------------------------------------------------------------

std::string QVGuildLinkAction::formattedTextFromText(const std::string& text) {
    // Text that cannot be read as a guild link shows as a question mark, where the help and web
    // links fall back to the raw text.
    auto info = qvlinks::readGuildLink(text);
    return info ? info->guildName : std::string("?");
}

void QVGuildLinkAction::execute() {
    auto info = qvlinks::readGuildLink(hyperlinkText);
    if (!info) return;
    // The link gives only the id and the name, so the menu opens with a partial summary. Passing
    // false picks the variant that loads the rest of the guild by this id.
    auto summary = QVGuildSummary::create();
    summary->guildId = info->guildId;
    summary->guildName = info->guildName;
    auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(summary, false);
    auto localizer = XKLocalizer::sharedInstance();
    // With no localizer the key itself serves as the title.
    menu->setTitle(localizer ? localizer->localizeString("ALLIANCE") : std::string("ALLIANCE"));
    menu->show();
}

// --- allied speed-up help ------------------------------------------------------------------------

std::string QVGuildHelpAction::formattedTextFromText(const std::string& text) {
    // Group 1 is the text shown, while group 0 is the id that execute() sends.
    auto m = qvlinks::alliedSpeedupMatches(text);
    return m.empty() ? text : m.front().groups[1];
}

void QVGuildHelpAction::execute() {
    auto props = QVSharedGameProperties::sharedInstance();
    // The switch is read at the tap, not at registration. With it off, or with no properties
    // loaded, the tap does nothing.
    if (!props || !props->enableAlliedSpeedup) return;
    auto m = qvlinks::alliedSpeedupMatches(hyperlinkText);
    if (m.empty()) return;
    // The id is the server's text, sent back as it came.
    QVHelpAlliedSpeedupCommand::helpAlliedSpeedupWithDelegate(QVPlayerCommon::localPlayerCommon(), Value(m.front().groups[0]));
}

// --- crate ---------------------------------------------------------------------------------------

std::shared_ptr<QVItemStaticObject> QVShowCrateInfoLinkAction::getItemStaticObjectFromText(const std::string& text) {
    auto m = qvlinks::crateMatches(text);
    if (m.empty()) return nullptr;
    // The result can be null in two ways, for text that does not match and for an id with no item
    // behind it, so both callers test it.
    return QVItemStaticObject::lookupObjectById<QVItemStaticObject>(qvlinks::saturatedInt(m.front().groups[0]));
}

std::string QVShowCrateInfoLinkAction::formattedTextFromText(const std::string& text) {
    auto item = getItemStaticObjectFromText(text);
    // An unknown crate shows as empty text, not as the raw link.
    return item ? item->displayName : std::string();
}

void QVShowCrateInfoLinkAction::execute() {
    auto item = getItemStaticObjectFromText(hyperlinkText);
    if (!item) return;
    // The crate dialogs live above this folder: they are made by name, set up, then shown.
    if (item->isCommanderCrate()) {
        if (auto menu = qvMakeMenuNamed("QVCommanderCrateInfoMenu")) {
            auto localizer = XKLocalizer::sharedInstance();
            // The call goes by a string, so the compiler checks neither the name nor the
            // arguments. The four values must keep the order of the four parts of the name: item,
            // title, an empty crate, and true for the info button.
            platform::callMethod(*menu, "initWithItem:title:crate:openedWithInfoButton:",
                                 {Value(item), Value(localizer ? localizer->localizeString("AVAILABLE COMMANDERS") : std::string()),
                                  Value(), Value(true)});
            menu->show();
        }
    } else if (item->isItemCrate()) {
        if (auto menu = qvMakeMenuNamed("QVItemCrateInfoMenu")) {
            platform::callMethod(*menu, "initWithItem:", {Value(item)});
            menu->show();
        }
    }
}

// --- web address ---------------------------------------------------------------------------------

std::optional<QVOpenUrlAction::Info> QVOpenUrlAction::getInfoFromText(const std::string& text) {
    auto m = qvlinks::openUrlMatches(text);
    if (m.empty()) return std::nullopt;
    // Group 0 is the name and group 1 the address, the order of Info's fields.
    return Info{m.front().groups[0], m.front().groups[1]};
}

std::string QVOpenUrlAction::formattedTextFromText(const std::string& text) {
    auto info = getInfoFromText(text);
    return info ? info->name : text;
}

void QVOpenUrlAction::execute() {
    auto info = getInfoFromText(hyperlinkText);
    if (!info) return;
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (unsigned char c : info->url) {
        // Bytes outside printable ASCII, the space and the listed marks are percent-encoded: a
        // space (0x20) becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9. The percent sign
        // itself passes through, so an address already holding %20 is not encoded twice. The byte
        // must be unsigned, or values from 0x80 up would give negative indexes into kHex.
        const bool plain = c > 0x20 && c < 0x7F && std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    platform::URLOpener::openURL(url);
}

// --- registration --------------------------------------------------------------------------------

namespace {
// Builds the factory for one action class, so that the table can hold different classes behind one
// function type.
template <class A>
std::function<std::shared_ptr<QVHyperlinkAction>(const std::string&)> maker() {
    return [](const std::string& text) { return std::make_shared<A>(text); };
}
std::string same(const std::string& text) { return text; }
}  // namespace

void qvRegisterChatLinks() {
    // The guard covers the class registration alone; the lines after it run on every call.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVJoinGuildDetailsMenu::staticClassInfo());
    });
    qvRegisterChatScreens();
    QVTextRun::setHyperlinkActionClasses({
        {"QVWorldPositionLinkAction", qvlinks::positionMatches, same, maker<QVWorldPositionLinkAction>()},
        {"QVGuildLinkAction", qvlinks::guildMatches, QVGuildLinkAction::formattedTextFromText, maker<QVGuildLinkAction>()},
        {"QVGuildHelpAction", qvlinks::alliedSpeedupMatches, QVGuildHelpAction::formattedTextFromText, maker<QVGuildHelpAction>()},
        {"QVShowCrateInfoLinkAction", qvlinks::crateMatches, QVShowCrateInfoLinkAction::formattedTextFromText,
         maker<QVShowCrateInfoLinkAction>()},
        {"QVOpenUrlAction", qvlinks::openUrlMatches, QVOpenUrlAction::formattedTextFromText, maker<QVOpenUrlAction>()},
    });
    QVTextRun::installRunFactory();
}
