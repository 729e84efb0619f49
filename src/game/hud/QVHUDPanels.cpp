#include "game/hud/QVHUDPanels.h"

#include <algorithm>
#include <cmath>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUD.h"
#include "game/map/QVCamera.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVWorld.h"
#include "game/ui/QVDialog.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImage.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKStaticObject.h"

namespace {
void describeBoostsPanel(platform::ClassInfo& i) {
    using P = QVBoostsPanel;
    XK_PROPERTY(i, P, minRows);
    XK_PROPERTY(i, P, minHeight);
    XK_PROPERTY(i, P, labelXOffset);
    XK_PROPERTY(i, P, labelYOffset);
    XK_PROPERTY(i, P, yBuffer);
    XK_PROPERTY(i, P, boostsHeader);
    XK_PROPERTY(i, P, noBoostsLabel);
    i.addProperty(xk::makeWrappedProperty<P, CGPoint>(
        "labelStartLoc", [](P& p, const CGPoint& l) { p.labelStartLoc = l; }, [](const P& p) { return p.labelStartLoc; }));
    i.addMethod("didTapBuyBoostsButton:", platform::bindMethod(&P::didTapBuyBoostsButton));
    // The guild store, made by name, tells its delegate by name.
    i.addMethod("guildStoreMenuDidPurchase", platform::bindMethod(&P::guildStoreMenuDidPurchase));
    i.addMethod("didTapInfoButton:", platform::bindMethod(&P::didTapInfoButton));
}
void describeResourceView(platform::ClassInfo& i) {
    using R = QVResourceView;
    XK_PROPERTY(i, R, label1);
    XK_PROPERTY(i, R, label2);
    XK_PROPERTY(i, R, label3);
    XK_PROPERTY(i, R, icon1);
    XK_PROPERTY(i, R, icon2);
    XK_PROPERTY(i, R, icon3);
}
void describeTimeWidget(platform::ClassInfo& i) {
    // The configured label is the widget's own subview, else the countdown is never drawn.
    i.addProperty(xk::makeProperty<QVTimeWidget, std::shared_ptr<XKLabel>>(
        "timeLabel", [](const QVTimeWidget& w) { return w.timeLabel; },
        [](QVTimeWidget& w, std::shared_ptr<XKLabel> label) {
            if (w.timeLabel == label) return;
            if (w.timeLabel && w.timeLabel->superview().get() == &w) w.timeLabel->removeFromSuperview();
            w.timeLabel = std::move(label);
            if (w.timeLabel && !w.timeLabel->superview()) w.addSubview(w.timeLabel);
        }));
}
void describeResourceMenu(platform::ClassInfo& i) {
    using M = QVResourceMenu;
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, titaniumLabel);
    XK_PROPERTY(i, M, uraniumLabel);
    XK_PROPERTY(i, M, ironImage);
    XK_PROPERTY(i, M, oilImage);
    XK_PROPERTY(i, M, titaniumImage);
    XK_PROPERTY(i, M, uraniumImage);
}
void describeRadar(platform::ClassInfo& i) { XK_PROPERTY(i, QVRadarView, positionLabel); }

std::shared_ptr<QVBuffStaticObject> staticBuff(const QVActiveBuff& buff) { return buff.buffStaticObject(); }

std::function<std::vector<QVRadarView::Dot>()>& bookmarks() {
    static std::function<std::vector<QVRadarView::Dot>()> provider;
    return provider;
}

std::int32_t integerKey(const std::string& key, bool& ok) {
    char* end = nullptr;
    const long v = std::strtol(key.c_str(), &end, 10);
    ok = !key.empty() && end && *end == '\0';
    return static_cast<std::int32_t>(v);
}
}  // namespace

PLATFORM_CLASS_IMPL(QVBoostLabel, XKLabel)
PLATFORM_CLASS_IMPL_WITH(QVBoostsPanel, XKImageView, describeBoostsPanel)
PLATFORM_CLASS_IMPL_WITH(QVResourceView, XKView, describeResourceView)
PLATFORM_CLASS_IMPL_WITH(QVTimeWidget, XKImageView, describeTimeWidget)
PLATFORM_CLASS_IMPL_WITH(QVResourceMenu, XKDialog, describeResourceMenu)
PLATFORM_CLASS_IMPL_WITH(QVRadarView, XKViewController, describeRadar)

// --- boost label ------------------------------------------------------------------------------------

std::shared_ptr<QVBoostLabel> QVBoostLabel::initWithBuff(const std::shared_ptr<QVBuffStaticObject>& buff) {
    auto label = make<QVBoostLabel>();
    label->setConfiguration(XKConfiguration::configurationNamed("Boost Label"));
    label->boostNameTextRun = XKTextRun::create(buff->effectTypeName + ": ");
    label->boostPermTextRun = XKTextRun::create(std::string());
    label->boostTempTextRun = XKTextRun::create(std::string());
    label->addFormatRun(label->boostNameTextRun);
    label->addFormatRun(label->boostPermTextRun);
    label->addFormatRun(label->boostTempTextRun);
    label->buffs.push_back(buff);
    label->updateBoosts();
    return label;
}

std::optional<std::string> QVBoostLabel::displayName() const {
    if (buffs.empty()) return std::nullopt;
    return buffs.front()->effectTypeName;
}

void QVBoostLabel::addBuff(const std::shared_ptr<QVBuffStaticObject>& buff) {
    if (!buff || buffs.empty() || buff->effectTypeName != buffs.front()->effectTypeName) return;
    buffs.push_back(buff);
    updateBoosts();
}

std::int32_t QVBoostLabel::percentOf(double value) {
    // Single precision first: 0.07 x 100 is 7.0000000000000009 in double, 7 in float.
    return static_cast<std::int32_t>(std::ceil(static_cast<float>(value * 100)));
}

void QVBoostLabel::updateBoosts() {
    if (buffs.empty()) return;
    std::int32_t perm = 0, temp = 0;
    for (const auto& b : buffs) (b->isPermanentBuff ? perm : temp) += percentOf(b->value);
    const std::string sign = buffs.front()->valueType != 0 ? "-" : "+";
    auto text = [&](std::int32_t total) { return total == 0 ? std::string() : sign + std::to_string(total) + "% "; };
    if (boostPermTextRun) boostPermTextRun->setText(text(perm));
    if (boostTempTextRun) boostTempTextRun->setText(text(temp));
}

// --- boosts panel -----------------------------------------------------------------------------------

// The panel's configured buttons (the info button) act on the panel itself.
static void targetPanelButtons(QVBoostsPanel& panel) {
    const auto self = panel.weakSelf().lock();
    if (!self) return;
    for (const auto& v : panel.subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
}

std::shared_ptr<QVBoostsPanel> QVBoostsPanel::create() {
    auto p = make<QVBoostsPanel>();
    p->setConfiguration(XKConfiguration::configurationNamed("Boosts Panel"));
    targetPanelButtons(*p);
    return p;
}

void QVBoostsPanel::setIsGuild(bool guild) {
    isGuild_ = guild;
    if (guild && noBoostsLabel) noBoostsLabel->setConfiguration(XKConfiguration::configurationNamed("No Boosts Label Guild"));
}

void QVBoostsPanel::resetBoosts() {
    for (const auto& l : boostLabels) l->removeFromSuperview();
    boostLabels.clear();
}

std::vector<std::shared_ptr<QVActiveBuff>> QVBoostsPanel::sortBoostsByDisplayOrder(std::vector<std::shared_ptr<QVActiveBuff>> boosts) {
    std::stable_sort(boosts.begin(), boosts.end(), [](const auto& a, const auto& b) {
        auto sa = staticBuff(*a), sb = staticBuff(*b);
        return (sa ? sa->displayOrder : 0) < (sb ? sb->displayOrder : 0);
    });
    return boosts;
}

void QVBoostsPanel::setBoosts(const std::vector<std::shared_ptr<QVActiveBuff>>& boosts) {
    // A panel laid out by its tab's configuration is not made by `create`.
    targetPanelButtons(*this);
    resetBoosts();
    std::vector<std::shared_ptr<QVActiveBuff>> kept;
    for (const auto& b : boosts) {
        auto s = b ? staticBuff(*b) : nullptr;
        if (!s) continue;  // a buff without its row cannot be named
        if ((s->isPermanentBuff || !b->isExpired()) && b->isGuildBuff() == isGuild_) kept.push_back(b);
    }
    if (kept.empty()) {
        if (noBoostsLabel) noBoostsLabel->setHidden(false);
        sortedBoosts.clear();
        return;
    }
    if (noBoostsLabel) noBoostsLabel->setHidden(true);
    sortedBoosts = sortBoostsByDisplayOrder(std::move(kept));
    for (const auto& b : sortedBoosts) {
        auto s = staticBuff(*b);
        auto same = std::find_if(boostLabels.begin(), boostLabels.end(),
                                 [&](const auto& l) { return l->displayName() == s->effectTypeName; });
        if (same != boostLabels.end()) (*same)->addBuff(s);
        else boostLabels.push_back(QVBoostLabel::initWithBuff(s));
    }
    layoutLabels();
}

QVBoostsPanel::Cell QVBoostsPanel::cellFor(std::int32_t i, std::int32_t n, std::int32_t minRows) {
    if (minRows <= 0) minRows = 1;  // a broken configuration still lays out one column
    if (n < 2 * minRows) return {i / minRows, i % minRows};
    const std::int32_t rows = (n + 1) / 2;
    return {i / rows, i % rows};
}

void QVBoostsPanel::layoutLabels() {
    const auto n = static_cast<std::int32_t>(boostLabels.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const Cell c = cellFor(i, n, minRows);
        XKGraphicLocation loc{};
        loc.offset = {static_cast<float>(labelStartLoc.x) + labelXOffset * c.column,
                      static_cast<float>(labelStartLoc.y) + labelYOffset * c.row};
        boostLabels[i]->setLocation(loc);
        addSubview(boostLabels[i]);
    }
    auto f = frame();
    f.height = std::max<double>(minHeight, yBuffer + static_cast<float>((n + 1) / 2) * labelYOffset);
    setFrameDirect(f);
}

void QVBoostsPanel::guildStoreMenuDidPurchase() {
    if (auto d = delegate.lock()) d->boostsPanelStoreDidPurchase();
}

void QVBoostsPanel::didTapBuyBoostsButton() {
    if (isGuild_) {
        // The store sits above the HUD: made by name, with this panel as its delegate.
        if (auto store = qvMakeMenuNamed("QVGuildStoreMenu")) {
            platform::callMethod(*store, "setDelegate:", {platform::Value(std::static_pointer_cast<platform::Object>(weakSelf().lock()))});
            store->show();
        }
        return;
    }
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    // The player's boosts are sold on the store's "items" tab.
    if (auto store = qvMakeMenuNamed("QVItemStoreMenu")) {
        if (store->classInfo().findMethod("initWithInitialCategory:"))
            platform::callMethod(*store, "initWithInitialCategory:", {platform::Value(QVItemStaticObject::stringFromCategory(6))});
        store->show();
    }
}

std::vector<std::shared_ptr<QVActiveBuff>> QVBoostsPanel::temporaryBoosts() const {
    std::vector<std::shared_ptr<QVActiveBuff>> out;
    for (const auto& b : sortedBoosts) {
        const auto row = b ? b->buffStaticObject() : nullptr;
        if (row && !row->isPermanentBuff) out.push_back(b);
    }
    return out;
}

// The popup lives above the HUD: made by class name.
void QVBoostsPanel::didTapInfoButton() {
    auto popup = qvMakeMenuNamed("QVTempBoostsInfoPopup");
    if (!popup) return;
    platform::Array list;
    for (const auto& b : temporaryBoosts()) list.push_back(platform::Value(std::static_pointer_cast<platform::Object>(b)));
    platform::callMethod(*popup, "initWithBoosts:isGuild:", {platform::Value(std::move(list)), platform::Value(isGuild_)});
    popup->show();
}

// --- resource view ----------------------------------------------------------------------------------

void QVResourceView::setResourceAmounts(const platform::Dictionary& amounts) {
    resourceAmounts_ = amounts;
    updateView();
}

void QVResourceView::setResourceAmounts(const platform::Dictionary& amounts, const platform::Dictionary& itemAmounts) {
    resourceAmounts_ = amounts;
    itemAmounts_ = itemAmounts;
    updateView();
}

std::shared_ptr<XKLabel> QVResourceView::labelByIndex(std::int32_t i) const {
    return i == 0 ? label1 : i == 1 ? label2 : i == 2 ? label3 : nullptr;
}

std::shared_ptr<XKImageView> QVResourceView::iconByIndex(std::int32_t i) const {
    return i == 0 ? icon1 : i == 1 ? icon2 : i == 2 ? icon3 : nullptr;
}

void QVResourceView::updateView() {
    // What each entry shows, found first: the layout for their count is laid before they are
    // written, since it places (and blanks) the labels and icons.
    struct Entry {
        std::shared_ptr<XKImage> image;
        std::string imagePath, text;
    };
    std::vector<Entry> entries;
    using R = QVResourceType;
    for (R type : {R::Iron, R::Oil, R::Titanium, R::Uranium, R::Money, R::Power, R::Gold}) {
        if (entries.size() >= 3) break;
        const platform::Value* v = resourceAmounts_.find(std::to_string(qvWire(type)));
        if (!v || !v->isNumber()) continue;
        const double amount = v->doubleValue();
        if (!(amount > 0)) continue;
        entries.push_back({QVResourceTypes::resourceIconImage(type), {}, QVUtilsCommon::formattedStringFromResourceAmount(amount, false)});
    }
    for (const auto& [key, quantity] : itemAmounts_) {
        if (entries.size() >= 3) break;
        bool ok = false;
        const std::int32_t id = integerKey(key, ok);
        if (!ok) {
            platform::logWarning("QVResourceView: item key \"%s\" is not a number; skipped", key.c_str());
            continue;
        }
        auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where id = " + std::to_string(id));
        if (rows.empty()) continue;
        entries.push_back({nullptr, rows.front()->imagePath(), "x" + QVUtilsCommon::formattedStringFromResourceAmount(quantity.doubleValue(), true)});
    }
    entriesUsed_ = static_cast<std::int32_t>(entries.size());
    setConfiguration(XKConfiguration::configurationNamed("Quenmark Resource View " + std::to_string(entriesUsed_)));
    // Labels and icons a configuration made are this view's own.
    for (std::int32_t i = 0; i < 3; ++i)
        for (const std::shared_ptr<platform::ui::View>& part :
             {std::shared_ptr<platform::ui::View>(labelByIndex(i)), std::shared_ptr<platform::ui::View>(iconByIndex(i))})
            if (part && !part->superview()) addSubview(part);
    for (std::int32_t i = 0; i < entriesUsed_; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        if (auto icon = iconByIndex(i)) {
            if (e.imagePath.empty())
                icon->setImage(e.image);
            else
                icon->setImagePath(e.imagePath);
        }
        if (auto label = labelByIndex(i)) label->setTitle(e.text);
    }
}

// --- time widget ------------------------------------------------------------------------------------

void QVTimeWidget::setSeconds(std::int32_t seconds) {
    if (timeLabel) timeLabel->setTitle(QVUtilsCommon::extendedFormattedStringFromSeconds(seconds));
}

void QVTimeWidget::setHours(double hours) {
    if (timeLabel) timeLabel->setTitle(QVUtilsCommon::formattedStringFromHours(hours));
}

// --- resource menu ----------------------------------------------------------------------------------

std::shared_ptr<QVResourceMenu> QVResourceMenu::create() {
    auto m = std::make_shared<QVResourceMenu>();
    QVBroadcaster::sharedInstance().addEventListener(&QVResourceMenu::update, m, QVMsgPreRenderEvent::kType);
    return m;
}

void QVResourceMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const std::pair<std::shared_ptr<XKImageView>, QVResourceType> images[] = {
        {ironImage, QVResourceType::Iron}, {oilImage, QVResourceType::Oil}, {titaniumImage, QVResourceType::Titanium}, {uraniumImage, QVResourceType::Uranium}};
    for (const auto& [image, type] : images) {
        if (!image) continue;
        // Each amount sits beside its resource's icon, so the rows can be told apart.
        if (!image->image()) image->setImage(QVResourceTypes::resourceIconImage(type));
        qvAdoptOutlet(*this, image);
    }
    for (const auto& label : {ironLabel, oilLabel, titaniumLabel, uraniumLabel}) qvAdoptOutlet(*this, label);
    updateResourceLabels();
}

void QVResourceMenu::update(QVEvent&) { updateResourceLabels(); }

void QVResourceMenu::updateResourceLabels() {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    const std::pair<XKLabel*, std::int32_t> labels[] = {
        {ironLabel.get(), 1}, {oilLabel.get(), 2}, {titaniumLabel.get(), 3}, {uraniumLabel.get(), 4}};
    for (const auto& [label, type] : labels)
        if (label) label->setTitle(std::to_string(static_cast<std::int64_t>(player->getSimulatedResourceAmount(type))));
}

// --- radar ------------------------------------------------------------------------------------------

void QVRadarView::setBookmarksProvider(std::function<std::vector<Dot>()> provider) { bookmarks() = std::move(provider); }

void QVRadarView::viewDidLoad() {
    XKViewController::viewDidLoad();
    radarRadius = 104;
    radarOriginX = 120;
    radarOriginY = 116;
    QVBroadcaster::sharedInstance().addEventListener(&QVRadarView::preRender, sharedAs<QVRadarView>(), QVMsgPreRenderEvent::kType);
    if (positionLabel) positionLabel->setTitle(std::string());
    const auto marks = bookmarks() ? bookmarks()() : std::vector<Dot>{};
    // Town dots last, so they lie above the others.
    for (const auto& d : marks)
        if (!d.isTown) addBookmarkDot(d, "radarBookmark");
    for (const auto& d : marks)
        if (d.isTown) addBookmarkDot(d, "radarTown");
    cameraCenter_ = XKImageView::create();
    cameraCenter_->setImage(XKImage::initWithName("radarPosition.png"));
    cameraCenter_->setHidden(true);
    view()->addSubview(cameraCenter_);
    platform::logInfo("RADAR INIT!!!");
}

void QVRadarView::addBookmarkDot(const Dot& dot, const std::string& resourcePath) {
    auto v = XKImageView::create();
    v->setImage(XKImage::initWithName(resourcePath + ".png"));
    view()->addSubview(v);
    setPosition(*v, dot.x, dot.y);
    dots_.push_back(v);
}

void QVRadarView::setPosition(platform::ui::View& v, std::int32_t x, std::int32_t y) {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto world = player ? std::dynamic_pointer_cast<QVWorld>(player->worldCommon()) : nullptr;
    const double r = world ? world->radius : 0;
    if (!(r > 0)) return;
    v.setCenter({static_cast<float>(x / r * radarRadius + radarOriginX), static_cast<float>(y / r * radarRadius + radarOriginY)});
}

void QVRadarView::preRender(QVEvent&) {
    auto camera = QVCamera::activeCamera();
    if (!camera || !cameraCenter_) return;
    const auto [x, y] = QVHUDViewController::playerFacingHexAt(camera->cameraPos());
    setPosition(*cameraCenter_, x, y);
    cameraCenter_->setHidden(false);
    if (positionLabel) positionLabel->setTitle(std::to_string(x) + "," + std::to_string(y));
}

// --- badges -----------------------------------------------------------------------------------------

PLATFORM_CLASS_IMPL(QVReportsBadgeView, QVBadgeView)
PLATFORM_CLASS_IMPL(QVMenuBadgeView, QVReportsBadgeView)

void QVReportsBadgeView::refreshView() {
    auto list = QVBattleReportList::sharedInstance();
    const std::int32_t unread = list ? list->unreadReports() : 0;
    if (unread <= 0) {
        if (!isHidden()) hide();
        return;
    }
    if (isHidden()) show();
    if (auto label = badgeLabel()) {
        const std::string text = std::to_string(unread);
        if (label->title() != text) label->setTitle(text);
    }
}
