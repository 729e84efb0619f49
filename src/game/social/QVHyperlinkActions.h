#pragma once
// The five kinds of chat link and what a tap on each does. The game registers them, in this
// priority order, when it is made.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/core/QVHexPair.h"
#include "game/session/QVChatLinks.h"

class QVItemStaticObject;

class QVWorldPositionLinkAction : public QVHyperlinkAction {
    PLATFORM_CLASS(QVWorldPositionLinkAction)
public:
    using QVHyperlinkAction::QVHyperlinkAction;
    // The axial hex of the link's player-facing coordinates, held at the edges of the range.
    static QVHexPair hexOfText(const std::string& text);
    // Moves the map; the game installs it (it does nothing outside the world map).
    static std::function<void(QVHexPair)>& goToWorldHex();
    void execute() override;
};

class QVGuildLinkAction : public QVHyperlinkAction {
    PLATFORM_CLASS(QVGuildLinkAction)
public:
    using QVHyperlinkAction::QVHyperlinkAction;
    static std::string formattedTextFromText(const std::string& text);
    void execute() override;
};

class QVGuildHelpAction : public QVHyperlinkAction {
    PLATFORM_CLASS(QVGuildHelpAction)
public:
    using QVHyperlinkAction::QVHyperlinkAction;
    static std::string formattedTextFromText(const std::string& text);
    void execute() override;
};

class QVShowCrateInfoLinkAction : public QVHyperlinkAction {
    PLATFORM_CLASS(QVShowCrateInfoLinkAction)
public:
    using QVHyperlinkAction::QVHyperlinkAction;
    static std::shared_ptr<QVItemStaticObject> getItemStaticObjectFromText(const std::string& text);
    static std::string formattedTextFromText(const std::string& text);
    void execute() override;
};

class QVOpenUrlAction : public QVHyperlinkAction {
    PLATFORM_CLASS(QVOpenUrlAction)
public:
    using QVHyperlinkAction::QVHyperlinkAction;
    struct Info {
        std::string name, url;
    };
    static std::optional<Info> getInfoFromText(const std::string& text);
    static std::string formattedTextFromText(const std::string& text);
    void execute() override;
};

// The five kinds in priority order, with the runs' factory installed, and the details menu.
void qvRegisterChatLinks();
