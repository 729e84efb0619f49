// Every screen the client can show, on one device profile per process (QV_SCREEN_PROFILE, "phone:1"
// unless set): the client logs in headless to the development server, then each registered dialog,
// menu, tab and popup is opened the way the game opens it, left to settle, checked, photographed to
// <build>/screens/<profile>/<Class>.png and closed again.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClientRun.h"
#include "game/battle/QVBattleReport.h"
#include "game/battle/QVBattleReportList.h"
#include "game/battle/reports/QVReportsMenu.h"
#include "game/battle/reports/QVScoutingReportDetailsMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVProfileMenu.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/XKLog.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Device.h"
#include "platform/Window.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::Rect;
using platform::ui::View;

namespace {

// Frames at 1/30 s: the dialogs' did-show animations take 0.2 s; they close without their
// will-hide animations, which only fade them.
constexpr long kSettleFrames = 7;
constexpr long kCloseFrames = 1;
// Frames after log-in before the first screen, so that the map's first replies are in.
constexpr long kLoginFrames = 10;

struct Profile {
    std::string device;
    int scale = 1;
    std::string name() const { return device + std::to_string(scale); }
};

Profile profileFromEnvironment() {
    Profile p{"phone", 1};
    if (const char* v = std::getenv("QV_SCREEN_PROFILE"); v && *v) {
        const std::string s = v;
        const auto colon = s.find(':');
        p.device = s.substr(0, colon);
        if (colon != std::string::npos) p.scale = std::atoi(s.c_str() + colon + 1);
    }
    return p;
}

// A screen the game makes open, and the controller whose view is checked.
using Opener = std::function<std::shared_ptr<platform::ui::ViewController>()>;

std::shared_ptr<QVTile> homeTile() {
    auto game = QVGame::sharedInstance();
    if (!game || !game->localPlayer() || !game->mapTileSource()) return nullptr;
    for (const auto& [key, town] : game->localPlayer()->townsMap())
        if (town) return std::dynamic_pointer_cast<QVTile>(game->mapTileSource()->getTileAtHexX(town->hexX(), town->hexY()));
    return nullptr;
}

// A map context menu opens from a tapped hex: the first hex near home whose menu is that class,
// else home itself, through the map's menu opener.
Opener mapMenu(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        auto home = homeTile();
        if (!home) return nullptr;
        QVMapMenuRequest request;
        request.menuClass = cls;
        request.initializer = "initWithTile:";
        request.tile = home;
        auto source = QVGame::sharedInstance()->mapTileSource();
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                auto tile = std::dynamic_pointer_cast<QVTile>(source->getTileAtHexX(home->hexX() + dx, home->hexY() + dy));
                if (!tile) continue;
                const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
                if (choice.kind == QVMapMenuChoice::Kind::Menu && choice.request.menuClass == cls) request = choice.request;
            }
        if (!QVMapMenuOpener::open(request)) return nullptr;
        const auto* info = platform::ClassRegistry::shared().find(cls);
        return info ? XKDialogManager::sharedDialogManager()->openDialogWithType(*info) : nullptr;
    };
}

// A tab is shown by selecting it in its menu; the menu is what opens and closes.
Opener profileTab(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        const auto tabs = QVGame::profileMenuTabs();
        const auto at = std::find(tabs.begin(), tabs.end(), cls);
        if (at == tabs.end()) return nullptr;
        auto menu = QVProfileMenu::create();
        menu->show();
        menu->selectTab(static_cast<std::int32_t>(at - tabs.begin()));
        return menu;
    };
}

// The full reports the report screens show, fetched after log-in as the history tabs fetch them:
// a battle, a scouting by the player's side at the full level, a scouting of the player, a starvation.
// The list answers one request at a time, so they go one after another.
struct FullReports : QVPlayerBattleReportRequestDelegate, std::enable_shared_from_this<FullReports> {
    std::shared_ptr<QVBattleReport> battle, scouting, scouted, starvation;
    int failed = 0;

    void request() {
        auto list = QVBattleReportList::sharedInstance();
        if (!list) return;
        // The fixtures' won attack, the player's own full-level scouting, a rival's scouting of the
        // player's home and the starvation.
        for (const auto& minimal : list->minimalPlayerBattles())
            if (const auto id = minimal->battleReportId(); id == 14 || id == 45 || id == 16 || id == 13) queue_.push_back(minimal);
        next();
    }
    bool pending() const { return waiting_; }
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& r) override {
        if (!r) return next();
        if (r->isScouting()) (r->activePlayerOrAllyIsAttacker() ? scouting : scouted) = r;
        else if (r->isStarvation) starvation = r;
        else battle = r;
        next();
    }
    void playerBattleReportRequestFailed() override {
        ++failed;
        next();
    }

private:
    void next() {
        waiting_ = !queue_.empty();
        if (!waiting_) return;
        auto minimal = queue_.front();
        queue_.erase(queue_.begin());
        QVBattleReportList::sharedInstance()->requestFullPlayerBattleReportForMinimalReport(minimal, shared_from_this());
    }
    std::vector<std::shared_ptr<QVMinimalBattleReport>> queue_;
    bool waiting_ = false;
};

std::shared_ptr<FullReports>& fullReports() {
    static std::shared_ptr<FullReports> reports;
    return reports;
}

// A report's menu, made by class name and given its report as the history tab gives it.
std::shared_ptr<XKDialog> reportMenu(const std::string& cls, const std::shared_ptr<QVBattleReport>& report) {
    if (!report) return nullptr;
    auto menu = std::dynamic_pointer_cast<XKDialog>(qvMakeMenuNamed(cls));
    if (!menu) return nullptr;
    platform::callMethod(*menu, "initWithBattleReport:", {platform::Value(report)});
    menu->show();
    return menu;
}

Opener reportsTab(std::int32_t tab) {
    return [tab]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = QVReportsMenu::initWithTab(tab);
        menu->show();
        return menu;
    };
}

// A scouting tab is shown by selecting it in the menu of a report the player's side scouted.
Opener scoutingTab(const std::string& cls) {
    return [cls]() -> std::shared_ptr<platform::ui::ViewController> {
        auto menu = std::dynamic_pointer_cast<QVScoutingReportDetailsMenu>(
            reportMenu("QVScoutingReportDetailsMenu", fullReports() ? fullReports()->scouting : nullptr));
        if (!menu) return nullptr;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu->tabDialogs().size()); ++i) {
            menu->selectTab(i);
            if (menu->selectedTab() && menu->selectedTab()->className() == cls) return menu;
        }
        menu->hide();
        return nullptr;
    };
}

// Screens that need data or a set-up the generic road (made by name, shown through the dialog
// manager) does not give.
std::map<std::string, Opener> overrides() {
    std::map<std::string, Opener> o;
    o["QVErrorPopup"] = [] {
        // A refused command's key, as the command road shows it.
        auto popup = QVErrorPopup::createWithErrorString("CAN_T_ESTABLISH_MORE_OUTPOSTS");
        popup->show();
        return popup;
    };
    o["QVGenericConfirmationDialog"] = [] {
        auto d = QVGenericConfirmationDialog::createWithParams(platform::Dictionary{
            {"title_text", platform::Value("Abandon base")},
            {"body_text", platform::Value("Abandon this base? Its buildings and troops are lost.")},
            {"yes_text", platform::Value("Yes")},
            {"no_text", platform::Value("No")}});
        d->show();
        return d;
    };
    o["QVGenericMenu"] = [] {
        auto m = QVGenericMenu::createWithConfigurationName("WidgetSampleMenu");
        m->show();
        return m;
    };
    for (const char* cls : {"QVTileContextMenu", "QVBuildContextMenu", "QVEstablishOutpostMenu"}) o[cls] = mapMenu(cls);
    for (const auto& tab : QVGame::profileMenuTabs()) o[tab] = profileTab(tab);
    for (std::int32_t tab = 0; tab < 4; ++tab)
        if (const char* cls = QVReportsMenu::tabClassName(tab)) o[cls] = reportsTab(tab);
    o["QVBattleReportDetailsMenu"] = [] { return reportMenu("QVBattleReportDetailsMenu", fullReports()->battle); };
    o["QVScoutingReportDetailsMenu"] = [] { return reportMenu("QVScoutingReportDetailsMenu", fullReports()->scouting); };
    o["QVStarvationReportDetailsMenu"] = [] { return reportMenu("QVStarvationReportDetailsMenu", fullReports()->starvation); };
    for (const char* cls : {"QVScoutingReportBattleTab", "QVScoutingReportUnitsTab", "QVScoutingReportLocationTab"})
        o[cls] = scoutingTab(cls);
    return o;
}

// Screens a class shows in a second layout of its own, opened besides the class's first one and
// photographed under their own names.
std::map<std::string, Opener> variants() {
    std::map<std::string, Opener> o;
    o["QVScoutingReportDetailsMenu-PlayerScouted"] = [] {
        return reportMenu("QVScoutingReportDetailsMenu", fullReports() ? fullReports()->scouted : nullptr);
    };
    return o;
}

// Registered screen classes nothing opens here, with the reason.
const std::map<std::string, std::string>& notOpenable() {
    static const std::map<std::string, std::string> list = {
        {"QVBaseHUD", "a base class: the scene makes only QVHUDViewController, checked in place"},
        {"QVHUD", "a base class: the scene makes only QVHUDViewController, checked in place"},
        {"QVHUDViewController", "the scene's own HUD, on screen all along: checked in place"},
        {"QVRadarView", "part of the HUD, checked with it"},
        {"QVAlertViewController", "the scene's alert strip layer, shown only while an alert slides"},
        {"QVPlacardViewController", "the map's placard layer, not a screen"},
        {"QVMapFloatingOverlayViewController", "the map's floating-text layer, not a screen"},
        {"QVHUDFloatingOverlayViewController", "the HUD's floating-text layer, not a screen"},
        {"QVProfileTab", "the tabs' base class; the profile makes only its subclasses"},
        {"QVReportsTab", "the reports tabs' base class; the menu makes only its subclasses"},
        {"QVScoutingReportTab", "the scouting tabs' base class; the menu makes only its subclasses"},
        {"GSPViewController", "the server picker runs before log-in only, under its own root controller"},
        {"GSPViewControllerWithCDN", "the server picker runs before log-in only, under its own root controller"},
        {"XKServerSelectorViewController", "the kit's older server selector: nothing opens it"},
    };
    return list;
}

// Layout faults found and not mended yet: the screen is still opened and checked, its faults are
// printed as known instead of failing.
const std::map<std::string, std::string>& knownLayoutFaults() {
    static const std::map<std::string, std::string> list;  // none at present
    return list;
}

struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool write(const fs::path& file) const {
        if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }
    // Whether the box holds more than one colour.
    bool varied(int x0, int y0, int x1, int y1) const {
        x0 = std::clamp(x0, 0, static_cast<int>(width));
        x1 = std::clamp(x1, 0, static_cast<int>(width));
        y0 = std::clamp(y0, 0, static_cast<int>(height));
        y1 = std::clamp(y1, 0, static_cast<int>(height));
        if (x0 >= x1 || y0 >= y1) return false;
        const unsigned char* first = &rgba[(static_cast<std::size_t>(y0) * width + x0) * 4];
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (std::memcmp(&rgba[(static_cast<std::size_t>(y) * width + x) * 4], first, 3) != 0) return true;
        return false;
    }
};

Rect windowRectOf(const View& v, const Rect& b) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const auto& p : {platform::ui::Point{b.x, b.y}, {b.x + b.width, b.y}, {b.x, b.y + b.height}, {b.x + b.width, b.y + b.height}}) {
        const auto w = v.convertToWindow(p);
        x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect windowRectOf(const View& v) { return windowRectOf(v, v.bounds()); }

bool inside(const Rect& r, const Rect& outer) {
    constexpr double slack = 0.5;  // rounding of scaled layouts
    return r.x >= outer.x - slack && r.y >= outer.y - slack && r.x + r.width <= outer.x + outer.width + slack &&
           r.y + r.height <= outer.y + outer.height + slack;
}

std::string describe(const View& v) {
    std::ostringstream s;
    s << v.className();
    if (const auto* label = dynamic_cast<const XKLabel*>(&v)) s << " \"" << label->debugText() << "\"";
    const Rect f = v.frame();
    s << " frame (" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
    if (const auto parent = v.superview()) {
        s << " in " << parent->className();
        if (const auto* kit = dynamic_cast<const XKView*>(parent.get()); kit && !kit->name().empty()) s << " \"" << kit->name() << "\"";
    }
    return s.str();
}

// The layout faults of a visible view tree: a view outside the screen (unless a scrolling parent
// holds it), an empty one, a label whose text does not fit where it may not be cut.
void checkTree(const View& v, const Rect& screen, const std::vector<Rect>& clips, bool scrolled, std::vector<std::string>& faults) {
    if (v.isHidden() || v.alpha() <= 0.01) return;
    // A grid row the layout gives no height (or width) shows nothing on purpose.
    if (dynamic_cast<const platform::ui::CollectionViewCell*>(&v) && !(v.bounds().width > 0 && v.bounds().height > 0)) return;
    const Rect r = windowRectOf(v);
    const bool empty = !(v.bounds().width > 0 && v.bounds().height > 0);
    // A kit view's own picture layer is sized to its picture: empty while it has none, or as a
    // progress fill at nothing. The kit view itself is checked.
    const auto parent = v.superview();
    const bool pictureLayer = v.classInfo().name() == platform::ui::ImageView::staticClassInfo().name() &&
                              dynamic_cast<const XKView*>(parent.get()) != nullptr;
    if (empty && (!v.subviews().empty() || pictureLayer))
        ;  // an empty container that only groups its subviews is checked through them
    else if (empty)
        faults.push_back("empty: " + describe(v));
    else if (!scrolled && !inside(r, screen))
        faults.push_back("off screen: " + describe(v));

    if (const auto* label = dynamic_cast<const XKLabel*>(&v)) {
        const double m = label->shadowMargin();
        const double width = label->bounds().width - 2 * m;
        std::size_t covered = 0;
        for (const auto& line : label->lines()) {
            covered += line.length;
            if (line.visibleWidth() > width + 1 || line.truncated)
                faults.push_back("text cut across: " + describe(v));
        }
        const std::size_t length = label->attributedString() ? label->attributedString()->string().size() : 0;
        if (covered < length) faults.push_back("text cut short: " + describe(v));
        if (label->maxLines() > 0 && label->lines().size() > label->maxLines())
            faults.push_back("text on more lines than allowed: " + describe(v));
        if (label->textHeight() + 2 * m > label->bounds().height + 1) faults.push_back("text cut below: " + describe(v));
        for (const Rect& clip : clips)
            if (!label->lines().empty() && !inside(r, clip)) faults.push_back("text clipped by a parent: " + describe(v));
    } else if (const auto* label = dynamic_cast<const platform::ui::Label*>(&v)) {
        if (!label->text().empty() && label->textSize().height > label->bounds().height + 1)
            faults.push_back("text cut below: " + describe(v));
    }

    std::vector<Rect> inner = clips;
    if (const auto* scroll = dynamic_cast<const platform::ui::ScrollView*>(&v); scroll && v.clipsToBounds()) {
        // A row partly scrolled out of its list is reached by scrolling, not cut: the list clips
        // only what lies outside its whole content.
        const Rect b = v.bounds();
        const auto& inset = scroll->contentInset();
        const double x0 = std::min(b.x, -inset.left), y0 = std::min(b.y, -inset.top);
        const double x1 = std::max(b.x + b.width, scroll->contentSize().width + inset.right);
        const double y1 = std::max(b.y + b.height, scroll->contentSize().height + inset.bottom);
        inner.push_back(windowRectOf(v, {x0, y0, x1 - x0, y1 - y0}));
    } else if (v.clipsToBounds()) {
        inner.push_back(r);
    }
    const bool scrolls = scrolled || dynamic_cast<const platform::ui::ScrollView*>(&v) != nullptr;
    for (const auto& sub : v.subviews()) checkTree(*sub, screen, inner, scrolls, faults);
}

std::vector<std::string> dialogNames() {
    std::vector<std::string> out;
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) out.push_back(d->className());
    return out;
}

std::string hudStackState() {
    auto stack = QVHUDStack::sharedInstance();
    return stack ? stack->stackTrace() : std::string();
}

// Drives the run from the client's frame hook: waits for log-in, then opens, checks and closes one
// screen after another, and ends the run.
class ScreenWalk {
public:
    ScreenWalk(Profile profile, fs::path shots) : profile_(std::move(profile)), shots_(std::move(shots)) {}

    bool frame(platform::Window& window, long frame) {
        if (!observing_) {
            started_ = std::chrono::steady_clock::now();
            observing_ = true;
            XKLog::sharedLog().setLineObserver([this](int level, const std::string& line) {
                std::lock_guard lock(mutex_);
                if (line.find("Start-up popups skipped") != std::string::npos) loggedIn_ = true;
                if (level == 1) errors_.push_back(line);
            });
        }
        if (loginFrame_ < 0) {
            std::lock_guard lock(mutex_);
            if (loggedIn_) {
                loginFrame_ = frame;
                loginSeconds = seconds();
            }
            return frame > 20000;  // a hang guard only: log-in never came
        }
        if (frame < loginFrame_ + kLoginFrames) return false;
        if (!fullReports()) {
            fullReports() = std::make_shared<FullReports>();
            fullReports()->request();
            reportsAskedAt_ = frame;
        }
        // The development server answers at once; the frame bound is a hang guard only.
        if (fullReports()->pending() && frame < reportsAskedAt_ + 20000) return false;
        if (screens_.empty() && next_ == 0 && !listed_) {
            listScreens();
            checkHUD(window);
        }
        if (current_) return step(window, frame);
        while (next_ < screens_.size()) {
            if (open(screens_[next_++], frame)) return false;
        }
        return true;
    }

    void finish() {
        XKLog::sharedLog().setLineObserver(nullptr);
        totalSeconds = seconds();
    }
    double loginSeconds = 0, totalSeconds = 0;

    bool loggedIn() const { return loginFrame_ >= 0; }
    std::vector<std::string> opened, failures, notOpened, knownFaults;
    std::vector<std::string> unreached;  // registered screens neither opened nor listed

private:
    void listScreens() {
        listed_ = true;
        overrides_ = overrides();
        const platform::ClassInfo& base = XKViewController::staticClassInfo();
        auto names = platform::ClassRegistry::shared().names();
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            const auto* cls = platform::ClassRegistry::shared().find(name);
            if (!cls || !cls->isSubclassOf(base) || cls == &base) continue;
            if (auto it = notOpenable().find(name); it != notOpenable().end()) {
                notOpened.push_back(name + ": " + it->second);
                continue;
            }
            if (!overrides_.count(name) && !cls->isSubclassOf(XKDialog::staticClassInfo())) {
                unreached.push_back(name);
                continue;
            }
            screens_.push_back(name);
        }
        for (auto& [name, opener] : variants()) {
            overrides_[name] = std::move(opener);
            screens_.push_back(name);
        }
    }

    // The HUD is on screen throughout: its tree is checked once, as the map shows it.
    void checkHUD(platform::Window&) {
        auto game = QVGame::sharedInstance();
        auto hud = QVBaseHUD::sharedInstance();
        if (!hud || !hud->isViewLoaded()) {
            failures.push_back("QVHUDViewController: no HUD on the map");
            return;
        }
        auto view = hud->view();
        auto win = view->window();
        if (!win) return;
        std::vector<std::string> faults;
        checkTree(*view, win->bounds(), {}, false, faults);
        for (const auto& f : faults) failures.push_back("QVHUDViewController: " + f);
    }

    bool open(const std::string& name, long frame) {
        dialogsBefore_ = dialogNames();
        hudBefore_ = hudStackState();
        {
            std::lock_guard lock(mutex_);
            errors_.clear();
        }
        std::shared_ptr<platform::ui::ViewController> controller;
        if (auto it = overrides_.find(name); it != overrides_.end()) controller = it->second();
        else controller = XKDialogManager::sharedDialogManager()->showDialogNamed(name);
        if (!controller) {
            failures.push_back(name + ": did not open");
            return false;
        }
        current_ = controller;
        name_ = name;
        openedAt_ = frame;
        closing_ = false;
        return true;
    }

    bool step(platform::Window& window, long frame) {
        if (!closing_ && frame >= openedAt_ + kSettleFrames) {
            check(window);
            close();
            closing_ = true;
            openedAt_ = frame;
        } else if (closing_ && frame >= openedAt_ + kCloseFrames) {
            if (dialogNames() != dialogsBefore_) failures.push_back(name_ + ": the open dialogs differ after closing");
            if (hudStackState() != hudBefore_)
                failures.push_back(name_ + ": the HUD stack differs after closing: " + hudStackState() + " (was " + hudBefore_ + ")");
            std::lock_guard lock(mutex_);
            for (const auto& e : errors_) failures.push_back(name_ + ": error logged: " + e);
            errors_.clear();
            opened.push_back(name_);
            current_.reset();
        }
        return false;
    }

    void check(platform::Window& window) {
        auto view = current_->view();
        auto win = view ? view->window() : nullptr;
        if (!win) {
            failures.push_back(name_ + ": not in the window");
            return;
        }
        const Rect screen = win->bounds();
        std::vector<std::string> faults;
        checkTree(*view, screen, {}, false, faults);
        if (auto known = knownLayoutFaults().find(name_); known != knownLayoutFaults().end()) {
            if (!faults.empty()) knownFaults.push_back(name_ + " (" + std::to_string(faults.size()) + "): " + known->second);
        } else {
            for (const auto& f : faults) failures.push_back(name_ + ": " + f);
        }

        // One read of the frame serves both the picture file and the colour check.
        Pixels pixels;
        pixels.width = static_cast<unsigned>(window.drawableWidth());
        pixels.height = static_cast<unsigned>(window.drawableHeight());
        pixels.rgba = window.readPixels();
        const fs::path file = shots_ / (name_ + ".png");
        if (!pixels.write(file)) failures.push_back(name_ + ": no screenshot written to " + file.string());
        const double k = pixels.width / screen.width;
        const Rect r = windowRectOf(*view);
        if (!pixels.varied(static_cast<int>(r.x * k), static_cast<int>(r.y * k), static_cast<int>((r.x + r.width) * k),
                           static_cast<int>((r.y + r.height) * k)))
            failures.push_back(name_ + ": the screenshot shows one colour where it is");
    }

    void close() {
        if (auto dialog = std::dynamic_pointer_cast<XKDialog>(current_)) dialog->hideWithAnimation(false);
    }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(); }

    Profile profile_;
    std::chrono::steady_clock::time_point started_;
    fs::path shots_;
    std::map<std::string, Opener> overrides_;
    std::vector<std::string> screens_;
    std::size_t next_ = 0;
    bool listed_ = false, observing_ = false, closing_ = false;
    long loginFrame_ = -1, openedAt_ = 0, reportsAskedAt_ = 0;
    std::shared_ptr<platform::ui::ViewController> current_;
    std::string name_;
    std::vector<std::string> dialogsBefore_;
    std::string hudBefore_;
    std::mutex mutex_;
    bool loggedIn_ = false;
    std::vector<std::string> errors_;
};

TEST(ScreenMatrix, EveryRegisteredScreenOpensInsideTheScreenAndClosesCleanly) {
    const Profile profile = profileFromEnvironment();
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::TempDir temp;
    const fs::path shots = fs::path(QV_SCREENS_DIR) / profile.name();
    fs::remove_all(shots);
    fs::create_directories(shots);
    ::setenv("QV_STATE_DIR", (temp / "state").c_str(), 1);

    const std::vector<std::string> args = {"test_screens", "--headless",     "--device", profile.device, "--scale",
                                           std::to_string(profile.scale), "--server", server.baseUrl(), "--data-dir",
                                           (temp / "data").string(), "--frame-step", "0.0333"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    ScreenWalk walk(profile, shots);
    QVClientRunHooks hooks;
    hooks.frame = [&walk](platform::Window& window, long frame) { return walk.frame(window, frame); };
    const int rc = qvRunClient(static_cast<int>(args.size()), argv.data(), hooks);
    walk.finish();
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(walk.loggedIn()) << "the client never finished logging in";

    std::ostringstream report;
    report << "Screens opened on " << profile.name() << " (" << walk.opened.size() << "):";
    for (const auto& s : walk.opened) report << " " << s;
    report << "\nLogged in after " << walk.loginSeconds << " s, all screens done after " << walk.totalSeconds << " s";
    report << "\nKnown layout faults (" << walk.knownFaults.size() << "):";
    for (const auto& s : walk.knownFaults) report << "\n  " << s;
    report << "\nNot openable (" << walk.notOpened.size() << "):";
    for (const auto& s : walk.notOpened) report << "\n  " << s;
    std::printf("%s\n", report.str().c_str());

    for (const auto& name : walk.unreached)
        ADD_FAILURE() << name << " is a registered screen that nothing opens here and that is not listed as not openable";
    for (const auto& f : walk.failures) ADD_FAILURE() << profile.name() << " " << f;
    EXPECT_FALSE(walk.opened.empty());
}

}  // namespace
