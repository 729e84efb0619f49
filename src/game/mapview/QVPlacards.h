#pragma once
// Placards: native views floating over the drawn map, each following its hex as the camera moves
// (owner, base, guild, level and league shield over a base; progress over a busy building; the
// idle and depleted notices; the outpost placard). They live in one controller's view, whose
// touches fall through to the map; the layer fades while the map is zoomed out past the hex grid.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVTown.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKView.h"

class QVEvent;
class QVMsgSelectedTileChangedEvent;
class QVProgressBar;
class QVTile;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

class QVPlacardView : public XKView {
    PLATFORM_CLASS(QVPlacardView)
public:
    static std::shared_ptr<QVPlacardView> create() { return make<QVPlacardView>(); }
    using XKView::XKView;
    // Only interactive placards take touches; everything else reaches the map.
    bool pointInside(Point p) const override;
    std::shared_ptr<platform::ui::View> hitTest(Point p) override;

private:
    // The last interactive subview whose frame, through the container's transform, holds p.
    std::shared_ptr<platform::ui::View> interactiveSubviewAt(Point p) const;
};

class QVPlacard : public XKImageView {
    PLATFORM_CLASS(QVPlacard)
public:
    static std::shared_ptr<QVPlacard> create() { return make<QVPlacard>(); }
    using XKImageView::XKImageView;
    std::shared_ptr<QVTile> tile() const { return tile_.lock(); }
    bool isCollapsed() const { return isCollapsed_; }

    virtual void refreshView() {}
    virtual void updateLocation() {}
    virtual void didCollapse() {}
    virtual void didExpand() {}
    void collapse();
    void expand();
    // Refreshes only for a different tile object.
    void updateTile(const std::shared_ptr<QVTile>& tile);

    // The placement point in world pixels for a kind of placard over hex (x, y), and the offset
    // V the placard's height is measured against (see placeAt).
    enum class Kind { TownRadius0, TownRadius1, TownRadius2, Progress, Notice };
    static platform::ui::Point worldPoint(Kind kind, std::int32_t x, std::int32_t y);
    static float verticalLift(Kind kind, float height);
    // Centres the placard over the screen point of the world point, lifted by V.
    void placeAt(Kind kind, std::int32_t x, std::int32_t y);
    static Kind townKind(std::int32_t radius) { return radius <= 0 ? Kind::TownRadius0 : radius == 1 ? Kind::TownRadius1 : Kind::TownRadius2; }
    // Points between a town placard's lower edge and a progress placard stacked under it.
    static constexpr float kStackGap = 2;

    // Made with user interaction off and the configuration named after the class.
    void setUpPlacard();
    // Views a configuration gives as keys join the placard; those it replaced leave.
    void adoptViews(const std::vector<std::shared_ptr<XKView>>& views);

private:
    std::vector<std::weak_ptr<XKView>> adopted_;
    std::weak_ptr<QVTile> tile_;
    const QVTile* tileIdentity_ = nullptr;
    bool isCollapsed_ = false;
};

class QVTownPlacard : public QVPlacard, public QVTownDelegate {
    PLATFORM_CLASS(QVTownPlacard)
public:
    static std::shared_ptr<QVTownPlacard> create() { return make<QVTownPlacard>(); }
    using QVPlacard::QVPlacard;

    static std::shared_ptr<QVTownPlacard> townPlacardWithTile(const std::shared_ptr<QVTile>& tile);
    static std::shared_ptr<QVTownPlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
    // The configuration of that name, looked up once.
    static XKConfigurationPtr configurationNamed(const std::string& name);
    // The configuration names for a town, collapsed and expanded.
    static std::string configurationNameForTown(const QVTown& town, bool collapsed);
    // Placards waiting for reuse (tests).
    static std::size_t poolSize();
    static void clearPool();

    void construct();
    void destruct();
    void prepareForReuse();

    std::shared_ptr<QVTown> town() const { return town_.lock(); }
    void setTown(const std::shared_ptr<QVTown>& town);

    void loadConfiguration();
    void refreshView() override;
    void updateLocation() override;
    void didCollapse() override;
    void didExpand() override;

    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;
    void leagueLeaderboardChanged(QVEvent& event);
    void onSelectedTileChanged(QVMsgSelectedTileChangedEvent& event);

    std::shared_ptr<XKImageView> levelHolderImageView;
    std::shared_ptr<XKLabel> levelLabel, nameLabel, guildLabel, baseLabel, npcLabel;
    std::shared_ptr<XKAsyncImageView> leagueShield;
    XKGraphicLocation expandedShieldLocation{};

    // Registrations for selection changes made so far (one per placard).
    std::int32_t selectionRegistrations() const { return selectionRegistrations_; }

private:
    void adoptSubviews();
    void updateLeagueShield();

    std::weak_ptr<QVTown> town_;
    std::int32_t selectionRegistrations_ = 0;
};

class QVProgressPlacard : public QVPlacard {
    PLATFORM_CLASS(QVProgressPlacard)
public:
    static std::shared_ptr<QVProgressPlacard> create() { return make<QVProgressPlacard>(); }
    static constexpr const char* kNormalBar = "Progress Placard Normal Progress Bar";
    static constexpr const char* kSuspendedBar = "Progress Placard Suspended Progress Bar";
    using QVPlacard::QVPlacard;
    static std::shared_ptr<QVProgressPlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
    void setText(const std::string& text);
    void setProgress(float fraction);
    void setSuspended(bool suspended);
    void updateLocation() override;
    bool isNormal() const { return isNormal_; }

    std::shared_ptr<XKLabel> progressLabel;
    std::shared_ptr<QVProgressBar> progressBar;

private:
    bool isNormal_ = false;
};

// The idle and depleted notices: their look is their configuration.
class QVNoticePlacard : public QVPlacard {
    PLATFORM_CLASS(QVNoticePlacard)
public:
    static std::shared_ptr<QVNoticePlacard> create() { return make<QVNoticePlacard>(); }
    using QVPlacard::QVPlacard;
    void updateLocation() override;
};
class QVTrainPlacard : public QVNoticePlacard {
    PLATFORM_CLASS(QVTrainPlacard)
public:
    static std::shared_ptr<QVTrainPlacard> create() { return make<QVTrainPlacard>(); }
    using QVNoticePlacard::QVNoticePlacard;
    static std::shared_ptr<QVTrainPlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
};
class QVResearchPlacard : public QVNoticePlacard {
    PLATFORM_CLASS(QVResearchPlacard)
public:
    static std::shared_ptr<QVResearchPlacard> create() { return make<QVResearchPlacard>(); }
    using QVNoticePlacard::QVNoticePlacard;
    static std::shared_ptr<QVResearchPlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
};
class QVDepletedResourcePlacard : public QVNoticePlacard {
    PLATFORM_CLASS(QVDepletedResourcePlacard)
public:
    static std::shared_ptr<QVDepletedResourcePlacard> create() { return make<QVDepletedResourcePlacard>(); }
    using QVNoticePlacard::QVNoticePlacard;
    static std::shared_ptr<QVDepletedResourcePlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
};
class QVBuildOutpostPlacard : public QVNoticePlacard {
    PLATFORM_CLASS(QVBuildOutpostPlacard)
public:
    static std::shared_ptr<QVBuildOutpostPlacard> create() { return make<QVBuildOutpostPlacard>(); }
    using QVNoticePlacard::QVNoticePlacard;
    static std::shared_ptr<QVBuildOutpostPlacard> initWithTile(const std::shared_ptr<QVTile>& tile);
    void refreshView() override;
    std::shared_ptr<XKDynamicLabel> unitsLabel;
};

class QVPlacardViewController : public XKViewController {
    PLATFORM_CLASS(QVPlacardViewController)
public:
    enum FadeState : std::int32_t { kShown = 0, kHidden = 1, kFadingOut = 2, kFadingIn = 3 };
    static constexpr float kFadeRate = 2.0f;

    // Becomes the shared instance.
    static std::shared_ptr<QVPlacardViewController> create();
    static std::shared_ptr<QVPlacardViewController> sharedInstance();

    const platform::ClassInfo& viewClass() const override;
    std::shared_ptr<QVTownPlacard> addTownPlacard(const std::shared_ptr<QVTile>& tile);
    void removeTownPlacard(const std::shared_ptr<QVTownPlacard>& placard);
    // Other placards join and leave the layer directly.
    void addPlacard(const std::shared_ptr<QVPlacard>& placard);

    void onPreRender(QVEvent& event);
    void step(double seconds);
    void onZoomedOutPastHexGridLevel(QVEvent&) { fadeOut(); }
    void onZoomedInPastHexGridLevel(QVEvent&) { fadeIn(); }
    void fadeOut() { fadeState_ = kFadingOut; }
    void fadeIn() { fadeState_ = kFadingIn; }
    std::int32_t fadeState() const { return fadeState_; }
    float animatingAlpha() const { return animatingAlpha_; }

protected:
    void viewDidLoad() override;

private:
    std::int32_t fadeState_ = kShown;
    float animatingAlpha_ = 1.0f;
};
