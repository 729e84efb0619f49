/*
 * Fills placards from their tiles and towns, places them over their hexes on screen, and fades the
 * view that holds them on pre-render events. Town placards are pooled: updateTile gives one its
 * tile, updateLocation then binds the tile's current town, refreshes the contents and places it,
 * and removal drops both links. Configurations fill the label fields by property name, so after a
 * change of configuration the new views must be adopted as subviews. Tiles and towns are held
 * weakly and are checked for null before use.
 */
#include "game/mapview/QVPlacards.h"

#include <algorithm>
#include <cmath>

#include "game/core/QVShellEvents.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/mapview/QVMapOverlays.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
// The fields are registered under their own names, which are the keys a configuration uses to fill
// them. Renaming a field here means renaming its key in the configurations too.
void describeTownPlacard(platform::ClassInfo& i) {
    using P = QVTownPlacard;
    XK_PROPERTY(i, P, levelHolderImageView);
    XK_PROPERTY(i, P, levelLabel);
    XK_PROPERTY(i, P, nameLabel);
    XK_PROPERTY(i, P, guildLabel);
    XK_PROPERTY(i, P, baseLabel);
    XK_PROPERTY(i, P, npcLabel);
    XK_PROPERTY(i, P, leagueShield);
    i.addProperty(xk::makeWrappedProperty<P, XKGraphicLocation>(
        "expandedShieldLocation", [](P& p, const XKGraphicLocation& l) { p.expandedShieldLocation = l; },
        [](const P& p) { return p.expandedShieldLocation; }));
}
void describeProgressPlacard(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVProgressPlacard, progressLabel);
    XK_PROPERTY(i, QVProgressPlacard, progressBar);
}
void describeOutpostPlacard(platform::ClassInfo& i) { XK_PROPERTY(i, QVBuildOutpostPlacard, unitsLabel); }

// Weak, so the shared slot does not keep a controller alive: once its owners let go,
// sharedInstance() gives null.
std::weak_ptr<QVPlacardViewController>& sharedController() {
    static std::weak_ptr<QVPlacardViewController> shared;
    return shared;
}

// The pool holds strong references, so a waiting placard lives until it is taken again or
// clearPool() runs.
std::vector<std::shared_ptr<QVTownPlacard>>& pool() {
    static std::vector<std::shared_ptr<QVTownPlacard>> p;
    return p;
}

std::map<std::string, XKConfigurationPtr>& configurationCache() {
    static std::map<std::string, XKConfigurationPtr> c;
    return c;
}

// Gives the upright box around the child's four transformed corners. All four are needed because a
// rotation can make any of them the outermost. With a plain scale of 2, a frame at (10, 10) sized
// 20 by 5 becomes one at (20, 20) sized 40 by 10.
platform::Rect mappedFrame(const platform::ui::View& container, const platform::ui::View& child) {
    const auto& t = container.transform();
    const platform::Rect f = child.frame();
    const platform::ui::Point corners[4] = {t.apply({f.x, f.y}), t.apply({f.x + f.width, f.y}), t.apply({f.x, f.y + f.height}),
                                            t.apply({f.x + f.width, f.y + f.height})};
    double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (const auto& c : corners) x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The left and top edges count as inside, the right and bottom edges do not: with x 10 and width
// 20, a point at 10 is in and one at 30 is out. Touching frames therefore never both claim a point
// on their common edge.
bool contains(const platform::Rect& r, platform::ui::Point p) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height; }
}  // namespace

PLATFORM_CLASS_IMPL(QVPlacardView, XKView)
PLATFORM_CLASS_IMPL(QVPlacard, XKImageView)
PLATFORM_CLASS_IMPL_WITH(QVTownPlacard, QVPlacard, describeTownPlacard)
PLATFORM_CLASS_IMPL_WITH(QVProgressPlacard, QVPlacard, describeProgressPlacard)
PLATFORM_CLASS_IMPL(QVNoticePlacard, QVPlacard)
PLATFORM_CLASS_IMPL(QVTrainPlacard, QVNoticePlacard)
PLATFORM_CLASS_IMPL(QVResearchPlacard, QVNoticePlacard)
PLATFORM_CLASS_IMPL(QVDepletedResourcePlacard, QVNoticePlacard)
PLATFORM_CLASS_IMPL_WITH(QVBuildOutpostPlacard, QVNoticePlacard, describeOutpostPlacard)
PLATFORM_CLASS_IMPL(QVPlacardViewController, XKViewController)

// --- container ---------------------------------------------------------------------------------------

std::shared_ptr<platform::ui::View> QVPlacardView::interactiveSubviewAt(Point p) const {
    const auto& children = subviews();
    // Goes from the last subview to the first, so that of two overlapping views the one added
    // later wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        if (child->isHidden() || !child->isUserInteractionEnabled()) continue;
        if (contains(mappedFrame(*this, *child), p)) return child;
    }
    return nullptr;
}

bool QVPlacardView::pointInside(Point p) const { return interactiveSubviewAt(p) != nullptr; }

std::shared_ptr<platform::ui::View> QVPlacardView::hitTest(Point p) {
    // Only the base class gets the transformed point. interactiveSubviewAt takes p as it came,
    // because it transforms the children's frames instead; passing it the mapped point would apply
    // the transform twice.
    const Point mapped = transform().apply(p);
    auto hit = XKView::hitTest(mapped);
    if (auto preferred = interactiveSubviewAt(p)) hit = preferred;
    // A hit on the container itself means that no placard took the touch; null lets it go on to
    // the map.
    if (hit.get() == this) return nullptr;
    return hit;
}

// --- placard -----------------------------------------------------------------------------------------

void QVPlacard::setUpPlacard() {
    // With interaction off, interactiveSubviewAt skips the placard, so touches on it fall through
    // to the map unless something turns it on again.
    setUserInteractionEnabled(false);
    setConfiguration(defaultConfiguration());
}

// Views from the last call that are missing from the new list are removed, but only if they are
// still children of this placard. Views in both lists stay attached, and null entries, for keys a
// configuration leaves out, are skipped. The record is weak, so it does not keep replaced views
// alive.
void QVPlacard::adoptViews(const std::vector<std::shared_ptr<XKView>>& views) {
    for (const auto& old : adopted_) {
        auto v = old.lock();
        if (v && v->superview().get() == this && std::find(views.begin(), views.end(), v) == views.end()) v->removeFromSuperview();
    }
    adopted_.clear();
    for (const auto& v : views) {
        if (!v) continue;
        if (v->superview().get() != this) addSubview(v);
        adopted_.push_back(v);
    }
}

void QVPlacard::collapse() {
    if (isCollapsed_) return;
    // Set before the hook runs, because the town placard's refresh picks its configuration by this
    // flag. A repeated collapse() returns above without refreshing.
    isCollapsed_ = true;
    didCollapse();
}

void QVPlacard::expand() {
    if (!isCollapsed_) return;
    isCollapsed_ = false;
    didExpand();
}

void QVPlacard::updateTile(const std::shared_ptr<QVTile>& tile) {
    // The address alone is not enough: a new tile may be allocated where a freed one stood. In
    // that case the weak pointer locks to null, the comparison fails and the placard is refreshed.
    if (tile.get() == tileIdentity_ && tile == tile_.lock()) return;
    tile_ = tile;
    tileIdentity_ = tile.get();
    refreshView();
}

// Larger towns need a point further from their centre hex. For hex (4, 7), radius 0 uses the
// midpoint between the centres of (5, 6) and (4, 6), radius 1 and progress use the centre of (5,
// 5), and radius 2 uses the centre of (5, 4) moved 50 along x.
platform::ui::Point QVPlacard::worldPoint(Kind kind, std::int32_t x, std::int32_t y) {
    auto centre = [](std::int32_t hx, std::int32_t hy) { return qvHexCenterWorld(hx, hy); };
    QVCameraPoint w;
    switch (kind) {
        case Kind::TownRadius0: {
            const QVCameraPoint a = centre(x + 1, y - 1), b = centre(x, y - 1);
            w = {(a.x + b.x) / 2, (a.y + b.y) / 2};
            break;
        }
        case Kind::TownRadius1:
        case Kind::Progress: w = centre(x + 1, y - 2); break;
        case Kind::TownRadius2: w = centre(x + 1, y - 3), w.x += 50; break;
        case Kind::Notice: w = centre(x, y), w.y -= 57.735f / 2 + 10; break;
    }
    return {w.x, w.y};
}

// The lift is how far the placard's top edge lies above its screen point. A height of 30 gives 45
// for a radius 0 town, which leaves 15 points free below the placard, 10 for a progress bar, which
// then hangs mostly below the point, and 30 for the rest, whose lower edge meets the point.
float QVPlacard::verticalLift(Kind kind, float height) {
    switch (kind) {
        case Kind::TownRadius0: return height + 15;
        case Kind::Progress: return height / 3;
        default: return height;
    }
}

// Uses the current frame size, so anything that changes the size must come first. With a screen
// point of (200.6, 100.4), a width of 81 and a radius 0 town placard 40 high, the offset is
// floor(160.1) = 160 and floor(45.4) = 45.
void QVPlacard::placeAt(Kind kind, std::int32_t x, std::int32_t y) {
    const platform::ui::Point w = worldPoint(kind, x, y);
    const QVCameraPoint s = qvMapWorldToScreen({static_cast<float>(w.x), static_cast<float>(w.y)});
    const platform::Rect f = frame();
    XKGraphicLocation l = location();
    // Whole points: a fractional origin makes the view's pixel-aligned frame a point taller (and
    // wider), and the next placement, lifting by that height, would creep the placard upwards.
    l.offset = {std::floor(s.x - static_cast<float>(f.width) / 2), std::floor(s.y - verticalLift(kind, static_cast<float>(f.height)))};
    setLocation(l);
}

// --- town placard ------------------------------------------------------------------------------------

std::shared_ptr<QVTownPlacard> QVTownPlacard::townPlacardWithTile(const std::shared_ptr<QVTile>& tile) {
    std::shared_ptr<QVTownPlacard> p;
    auto& waiting = pool();
    if (!waiting.empty()) {
        p = waiting.back();
        waiting.pop_back();
        p->construct();
    } else {
        p = initWithTile(nullptr);
    }
    // The town is not bound yet at this point, so the refresh this triggers returns early. The
    // first updateLocation() binds the tile's town and fills the labels.
    p->updateTile(tile);
    return p;
}

std::shared_ptr<QVTownPlacard> QVTownPlacard::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto p = make<QVTownPlacard>();
    p->setUpPlacard();
    // Follows setUpPlacard because the configuration set there is what fills the view fields.
    p->adoptSubviews();
    p->setTown(tile ? tile->town() : nullptr);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVTownPlacard::leagueLeaderboardChanged, p, QVPlayer::kLeagueLeaderboardChangedEvent);
    // The bus has no removal: one registration serves every reuse of the placard.
    bus.addEventListener(&QVTownPlacard::onSelectedTileChanged, p, QVMsgSelectedTileChangedEvent::kType);
    ++p->selectionRegistrations_;
    p->construct();
    return p;
}

std::size_t QVTownPlacard::poolSize() { return pool().size(); }
void QVTownPlacard::clearPool() { pool().clear(); }

void QVTownPlacard::construct() { collapse(); }

// The town goes first, so the refresh that updateTile triggers finds none and returns. Without a
// tile, later updateLocation() calls do nothing until a new one is given.
void QVTownPlacard::destruct() {
    setTown(nullptr);
    updateTile(nullptr);
}

void QVTownPlacard::prepareForReuse() {
    destruct();
    // The placard stays registered on the bus while it waits. Having no town and no tile, it
    // ignores leaderboard changes and answers a selection by collapsing.
    pool().push_back(sharedAs<QVTownPlacard>());
}

// The old town is left before the new one is joined, so setting the same town again does not
// register the placard twice. Null just unregisters.
void QVTownPlacard::setTown(const std::shared_ptr<QVTown>& town) {
    auto self = sharedAs<QVTownPlacard>();
    if (auto old = town_.lock()) old->removeDelegate(self);
    town_ = town;
    if (town) town->addDelegate(self);
}

XKConfigurationPtr QVTownPlacard::configurationNamed(const std::string& name) {
    auto& cache = configurationCache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto c = XKConfiguration::configurationNamed(name);
    // A null result is stored as well, so a name without a configuration is looked up only once.
    cache.emplace(name, c);
    return c;
}

// Strongholds are tested first, then NPC towns, and neither gets a guild ending. An expanded enemy
// town without a guild gives "Enemy Town Placard Expanded No Guild"; the same town collapsed gives
// "Enemy Town Placard Collapsed", as the guild matters only when expanded.
std::string QVTownPlacard::configurationNameForTown(const QVTown& town, bool collapsed) {
    const char* state = collapsed ? " Collapsed" : " Expanded";
    if (town.isStronghold()) {
        const char* who = town.isAlliedStronghold() ? "Ally" : town.isEnemyStronghold() ? "Enemy" : "NPC";
        return std::string(who) + " Stronghold Placard" + state;
    }
    if (town.isNPC()) return std::string("NPC Town Placard") + state;
    const char* who = town.isActivePlayer() ? "Player" : town.isAllyPlayer() ? "Ally" : "Enemy";
    std::string name = std::string(who) + " Town Placard" + state;
    if (!collapsed) name += town.guildName().empty() ? " No Guild" : " Guild";
    return name;
}

void QVTownPlacard::adoptSubviews() {
    adoptViews({levelHolderImageView, levelLabel, nameLabel, guildLabel, baseLabel, npcLabel, leagueShield});
}

void QVTownPlacard::loadConfiguration() {
    const auto t = town();
    if (!t) return;
    auto c = configurationNamed(configurationNameForTown(*t, isCollapsed()));
    // Skipped when the configuration is already in use, so an ordinary refresh does not replace
    // the views. After a change the fields may point to new views, which have to join the placard.
    if (c && c != configuration()) {
        setConfiguration(c);
        adoptSubviews();
    }
    // Runs even when the configuration did not change, so a collapsed placard has no background
    // image.
    if (isCollapsed()) setImage(nullptr);
}

void QVTownPlacard::refreshView() {
    const auto t = town();
    if (!t) return;
    // Has to come before the labels are read: it may replace them, and titles set earlier would go
    // to the old views.
    loadConfiguration();
    const auto player = QVPlayerCommon::localPlayerCommon();
    const bool own = t->isActivePlayer();
    if (baseLabel && !t->displayName().empty()) baseLabel->setTitle(t->displayName());
    if (guildLabel) {
        // A stronghold shows the guild that occupies it; the town's own guild name is used when
        // there is no occupier or the town is no stronghold.
        const std::string holder = t->isStronghold() ? t->strongholdOccupyingGuildName() : std::string();
        if (!holder.empty()) guildLabel->setTitle(holder);
        else if (!t->guildName().empty()) guildLabel->setTitle(t->guildName());
    }
    if (nameLabel) {
        // For the player's own town the name, and further down the level, come from the local
        // player rather than from the town's record.
        std::string name = own && player ? player->playerName() : t->playerName();
        if (name.empty() && !t->playerId().empty()) name = kit::localizeDynamicString("Player %1$s", {platform::Value(t->playerId())});
        // Names are values, never formats.
        if (t->isImmune()) name = kit::fillPlaceholders("%@ (%@)", {platform::Value(name), platform::Value(kit::translateString("IMMUNE"))});
        nameLabel->setTitle(name);
    }
    if (npcLabel) npcLabel->setHidden(!t->isNPC());
    if (levelLabel) levelLabel->setTitle(std::to_string(own && player ? player->currentLevel() : t->playerLevel()));
    // Comes last because a collapsed shield is placed by the width of a title set above.
    updateLeagueShield();
}

void QVTownPlacard::updateLeagueShield() {
    if (!leagueShield) return;
    const auto t = town();
    const std::int32_t tier = t ? t->leagueTier() : 0;
    // Tier 0 means no league, so no event is looked up. A missing event, league or cache key ends
    // in the same way, with the shield hidden.
    const auto event = tier != 0 ? QVEventLeaderboardStaticObject::getActiveEvent() : nullptr;
    const auto league = event ? event->eventleagueForTier(tier) : nullptr;
    if (!league || league->baseCacheKey.empty()) {
        leagueShield->setHidden(true);
        return;
    }
    leagueShield->setHidden(false);
    leagueShield->setImagePath(kit::fillPlaceholders("images/Event/shieldsmall_%@.png", {platform::Value(league->baseCacheKey)}));
    if (!isCollapsed()) {
        leagueShield->setLocation(expandedShieldLocation);
        return;
    }
    // The town cannot be null here, since without one the tier is 0 and the shield was hidden
    // above. The shield follows the base name for NPC towns and the player's own, and the owner's
    // name for others.
    const auto& label = (t->isNPC() || t->isActivePlayer()) ? baseLabel : nameLabel;
    if (!label) return;
    // Puts the shield right after the title: a label at 10 with a title 80 wide gives 96.
    XKGraphicLocation l = label->location();
    l.offset.horizontal += static_cast<float>(label->titleWidth()) + 6;
    l.offset.vertical += 4;
    leagueShield->setLocation(l);
}

void QVTownPlacard::updateLocation() {
    const auto tile = this->tile();
    if (!tile) return;
    const auto current = tile->town();
    // The tile may have gained, lost or changed its town since the last call. The refresh comes
    // before placing because a new configuration can change the placard's size.
    if (current != town()) {
        setTown(current);
        refreshView();
    }
    const auto t = town();
    if (!t) return;
    // Uses the town's own hex, not the tile's, so the placard stands over the town's centre even
    // if its tile is another hex of the town.
    placeAt(townKind(t->radius()), t->hexX(), t->hexY());
}

void QVTownPlacard::didCollapse() {
    // Refresh first, then place: the other configuration may have another size, and the position
    // is worked out from the frame.
    refreshView();
    updateLocation();
}

void QVTownPlacard::didExpand() {
    refreshView();
    updateLocation();
}

void QVTownPlacard::townChanged(const std::shared_ptr<QVTown>&) { refreshView(); }
void QVTownPlacard::townDeleted(const std::shared_ptr<QVTown>&) { destruct(); }

void QVTownPlacard::leagueLeaderboardChanged(QVEvent&) {
    if (const auto t = town(); t && t->isActivePlayer()) refreshView();
}

void QVTownPlacard::onSelectedTileChanged(QVMsgSelectedTileChangedEvent& event) {
    const auto mine = tile();
    // Compares tile objects, not coordinates. A placard without a tile collapses even when the
    // selection is null too.
    if (mine && event.tile() == mine) expand();
    else collapse();
}

// --- progress placard --------------------------------------------------------------------------------

std::shared_ptr<QVProgressPlacard> QVProgressPlacard::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto p = make<QVProgressPlacard>();
    p->setUpPlacard();
    // The label and bar exist only once setUpPlacard has applied the configuration, so they are
    // adopted after it.
    p->adoptViews({p->progressLabel, p->progressBar});
    p->updateTile(tile);
    return p;
}

void QVProgressPlacard::setText(const std::string& text) {
    if (progressLabel) progressLabel->setTitle(text);
}

void QVProgressPlacard::setProgress(float fraction) {
    // Out-of-range values are clamped, so 1.4 shows as full. NaN and both infinities give an empty
    // bar; without the check NaN would pass through clamp.
    if (progressBar) progressBar->setPercent(std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f);
}

void QVProgressPlacard::setSuspended(bool suspended) {
    // isNormal_ starts false, so the first call with false loads the normal bar. Calls that repeat
    // the current state return here and do not reload the configuration.
    if (suspended == !isNormal_) return;
    isNormal_ = !suspended;
    if (progressBar) progressBar->setConfiguration(XKConfiguration::configurationNamed(suspended ? kSuspendedBar : kNormalBar));
}

void QVProgressPlacard::updateLocation() {
    const auto t = tile();
    if (!t) return;
    const auto town = t->town();
    // A busy hex at a town's edge, or one without a town, gets the usual progress position; only
    // the town's centre hex goes on to the stacked one.
    if (!town || town->hexX() != t->hexX() || town->hexY() != t->hexY()) return placeAt(Kind::Progress, t->hexX(), t->hexY());
    // Over a town's centre (its command centre's countdown or build) the town's own placard
    // stands where the bar would: the bar goes right under it, at every zoom, so the base's name
    // stays readable. The town placard's lower edge lies its lift less its height above its point.
    const Kind kind = townKind(town->radius());
    const platform::ui::Point w = worldPoint(kind, t->hexX(), t->hexY());
    const QVCameraPoint s = qvMapWorldToScreen({static_cast<float>(w.x), static_cast<float>(w.y)});
    XKGraphicLocation l = location();
    // A height of 0 leaves just the gap below the town placard: 15 for radius 0, otherwise 0. With
    // the screen point at y 100.4 and radius 0, the town placard's lower edge is at about 85 and
    // the bar starts at 85 + 2 = 87.
    l.offset = {std::floor(s.x - static_cast<float>(frame().width) / 2), std::floor(s.y - verticalLift(kind, 0)) + kStackGap};
    setLocation(l);
}

// --- notices -----------------------------------------------------------------------------------------

void QVNoticePlacard::updateLocation() {
    if (const auto t = tile()) placeAt(Kind::Notice, t->hexX(), t->hexY());
}

namespace {
// Notices differ only in their class, by which setUpPlacard finds the configuration, so one
// template makes them all.
template <class P>
std::shared_ptr<P> makeNotice(const std::shared_ptr<QVTile>& tile) {
    auto p = platform::ui::View::make<P>();
    p->setUpPlacard();
    p->updateTile(tile);
    return p;
}
}  // namespace

std::shared_ptr<QVTrainPlacard> QVTrainPlacard::initWithTile(const std::shared_ptr<QVTile>& tile) { return makeNotice<QVTrainPlacard>(tile); }
std::shared_ptr<QVResearchPlacard> QVResearchPlacard::initWithTile(const std::shared_ptr<QVTile>& tile) {
    return makeNotice<QVResearchPlacard>(tile);
}
std::shared_ptr<QVDepletedResourcePlacard> QVDepletedResourcePlacard::initWithTile(const std::shared_ptr<QVTile>& tile) {
    return makeNotice<QVDepletedResourcePlacard>(tile);
}
std::shared_ptr<QVBuildOutpostPlacard> QVBuildOutpostPlacard::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto p = makeNotice<QVBuildOutpostPlacard>(tile);
    p->adoptViews({p->unitsLabel});
    // Sets the unit count once the label has joined the placard; without a tile or a label it does
    // nothing.
    p->refreshView();
    return p;
}

void QVBuildOutpostPlacard::refreshView() {
    if (const auto t = tile(); t && unitsLabel) unitsLabel->setTitleParameter1(platform::Value(t->npcUnitsTotalCount()));
}

// --- controller --------------------------------------------------------------------------------------

std::shared_ptr<QVPlacardViewController> QVPlacardViewController::create() {
    qvRegisterMapOverlayClasses();
    auto c = std::make_shared<QVPlacardViewController>();
    // The newest controller takes over the shared slot, even if an earlier one is still alive.
    sharedController() = c;
    auto& bus = QVBroadcaster::sharedInstance();
    bus.addEventListener(&QVPlacardViewController::onPreRender, c, QVMsgPreRenderEvent::kType);
    bus.addEventListener(&QVPlacardViewController::onZoomedOutPastHexGridLevel, c, "qvMsgZoomedOutPastHexGridLevel");
    bus.addEventListener(&QVPlacardViewController::onZoomedInPastHexGridLevel, c, "qvMsgZoomedInPastHexGridLevel");
    return c;
}

std::shared_ptr<QVPlacardViewController> QVPlacardViewController::sharedInstance() { return sharedController().lock(); }

const platform::ClassInfo& QVPlacardViewController::viewClass() const { return QVPlacardView::staticClassInfo(); }

void QVPlacardViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    // The hook is a callable that may be unset, so it is tested before the call. A scene that
    // opens zoomed out starts hidden instead of showing its placards at full alpha until the next
    // zoom event.
    const auto& zoomedOut = QVMapLayerContext::current().isZoomedOutPastInteractableLevel;
    if (zoomedOut && zoomedOut()) {
        fadeState_ = kHidden;
        animatingAlpha_ = 0;
        view()->setAlpha(0);
    }
}

std::shared_ptr<QVTownPlacard> QVPlacardViewController::addTownPlacard(const std::shared_ptr<QVTile>& tile) {
    if (!tile) return nullptr;
    auto p = QVTownPlacard::townPlacardWithTile(tile);
    // Before addSubview, because this binds the town, fills the labels and sets the position; a
    // reused placard would otherwise join the view with its old contents and place.
    p->updateLocation();
    view()->addSubview(p);
    return p;
}

void QVPlacardViewController::removeTownPlacard(const std::shared_ptr<QVTownPlacard>& placard) {
    if (!placard) return;
    placard->removeFromSuperview();
    placard->prepareForReuse();
}

void QVPlacardViewController::addPlacard(const std::shared_ptr<QVPlacard>& placard) {
    if (!placard) return;
    placard->updateLocation();
    view()->addSubview(placard);
}

void QVPlacardViewController::onPreRender(QVEvent& event) {
    auto* e = dynamic_cast<QVMsgPreRenderEvent*>(&event);
    // Any other event type counts as no time passed.
    step(e ? e->seconds() : 0);
}

void QVPlacardViewController::step(double seconds) {
    // A bad time step counts as 0, so it can neither reverse a fade nor turn the alpha into NaN.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // At a rate of 2 per second a full fade takes half a second; a step of 0.1 seconds moves the
    // alpha by 0.2. A fade reversed midway goes on from the current alpha, so it does not jump.
    const float move = kFadeRate * static_cast<float>(seconds);
    if (fadeState_ == kFadingOut) {
        animatingAlpha_ -= move;
        if (animatingAlpha_ <= 0) animatingAlpha_ = 0, fadeState_ = kHidden;
    } else if (fadeState_ == kFadingIn) {
        animatingAlpha_ += move;
        if (animatingAlpha_ >= 1) animatingAlpha_ = 1, fadeState_ = kShown;
    } else {
        // Nothing is fading, so the view's alpha is left alone.
        return;
    }
    view()->setAlpha(animatingAlpha_);
}
