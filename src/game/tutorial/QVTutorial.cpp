/*
 * Runs a tutorial scripted as a JSON array of steps, then hands the player over to the game. An
 * advance is either recorded for the next pre-render event or made at once, and both ways end in
 * deferredAdvanceStep, which completes the current step and sets up the next. A step can move the
 * arrow, show a message, send events, run a timer and replace the canned replies that answer
 * commands. Past the last step, finishTutorial clears all this and sends the finish command, whose
 * reply starts the game or leads to a restart. The start scene launches the tutorial and repeats a
 * player sync until one succeeds.
 */
#include "game/tutorial/QVTutorial.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/core/QVGameRestart.h"
#include "game/core/QVUtilsCommon.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVExternalServices.h"
#include "game/session/QVGameCommon.h"
#include "game/tutorial/QVTutorialViewController.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "kit/JSONValue.h"
#include "kit/XKLog.h"
#include "kit/XKSession.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPQuad.h"
#include "services/XKLocalizer.h"
#include "services/XKMockedResponse.h"

PLATFORM_CLASS_IMPL(QVTutorial, platform::Object)
PLATFORM_CLASS_IMPL(QVStartTutorialScene, QVScene)

using platform::Value;

namespace {
// The attribution service's event token for a finished tutorial.
constexpr const char* kCompletionToken = "t5ur4c";

// Accepts a null step or one that is not an object, so callers can chain it onto step() without
// checking the index first.
const Value* key(const Value* step, const char* name) {
    return step && step->isDictionary() ? step->find(name) : nullptr;
}
// Only a JSON string counts: a number or null gives an empty result, the same as a missing key.
std::optional<std::string> stringAt(const Value* step, const char* name) {
    const Value* v = key(step, name);
    if (v && v->isString()) return v->string();
    return std::nullopt;
}
// Only a JSON true counts; the text "true" and the number 1 both read as false.
bool boolAt(const Value* step, const char* name) {
    const Value* v = key(step, name);
    return v && v->isBool() && v->boolValue();
}
// A number as a float; anything else counts 0.
float floatOf(const Value* v) {
    if (!v || !v->isNumber()) return 0;
    const double d = v->doubleValue();
    if (!std::isfinite(d)) return 0;
    return static_cast<float>(d);
}
}  // namespace

// Builds the object and subscribes it to events, but no step runs until start(). The shared
// pointer must exist first, as the listeners are registered with it.
std::shared_ptr<QVTutorial> QVTutorial::initWithScreenWidth(float width, float height) {
    auto t = std::make_shared<QVTutorial>();
    t->screenWidth_ = width;
    t->screenHeight_ = height;
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVTutorial::onPreRender, t, QVMsgPreRenderEvent::kType);
    broadcaster.addEventListener(&QVTutorial::openTutorialIntro, t, "OPEN_TUTORIAL_INTRO");
    broadcaster.addEventListener(&QVTutorial::openTutorialOutro, t, "OPEN_TUTORIAL_OUTRO");
    return t;
}

QVTutorial::~QVTutorial() {
    // A restart mid-tutorial must leave no canned reply answering the next game's commands.
    for (const auto& m : globalMockedResponses_) m->disable();
    for (const auto& m : stepSpecificMockedResponses_) m->disable();
    // The timer manager is asked for here rather than stored, since it may no longer exist when
    // this object goes.
    if (uplinkTimer_)
        if (auto timers = QVTimerManager::timerManager()) timers->cancelTimerEvent(uplinkTimer_);
}

// --- start and advance ------------------------------------------------------------------------------

void QVTutorial::start() {
    auto& defaults = platform::UserDefaults::standard();
    const std::string player = XKSession::sharedSession().velmoroUuid();
    std::optional<std::string> savedStep;
    if (auto saved = defaults.objectForKey(kPlayerKey)) {
        // Progress is stored together with the player's id, so a step saved by another player on
        // the same device is dropped rather than resumed.
        if (saved->isString() && saved->string() == player) {
            // The saved value is a name that is looked up again in the loaded steps, so steps
            // inserted before it do not shift the resume point.
            if (auto name = defaults.objectForKey(kStepKey); name && name->isString()) savedStep = name->string();
        } else {
            defaults.removeObject(kPlayerKey);
            defaults.removeObject(kStepKey);
            defaults.synchronize();
        }
    }

    std::optional<Value> parsed;
    if (auto bytes = XKMockedResponse::localAssetForPath(kStepFile)) parsed = JSONValue(*bytes);
    // An empty array passes this check and still ends well: the index goes from -1 to 0, which is
    // not below the count of 0, so deferredAdvanceStep finishes at once.
    if (!parsed || !parsed->isArray()) {
        platform::logWarning("QVTutorial: %s is missing or not a JSON array", kStepFile);
        QVUtilsCommon::showAlertError("tutorial.json is malformed");
        // With no steps to play, the normal finish path still sends the finish command, so the
        // player can get on to the game.
        finishTutorial();
        return;
    }
    tutorialData_ = std::move(*parsed);

    std::int32_t resume = 0;
    if (savedStep) {
        const std::int32_t at = getStepIndexNamed(*savedStep, 0);
        // A saved name that is no longer among the steps gives -1, and the tutorial starts from
        // the beginning.
        resume = at < 0 ? 0 : at;
    }
    platform::logInfo("QVTutorial: start at step %d of %zu", resume, tutorialData_.array().size());
    // One before the wanted step, because the advance adds one: resuming at 3 sets 2 and moves to
    // 3. Step 2's completion message is therefore offered to dispatchEvent as well; on a fresh
    // start the index is -1 and there is no such step.
    activeTutorialStep_ = resume - 1;
    advanceStepImmediately();
}

// Only records the request, so a handler can call it without the step changing beneath it. Several
// calls before the next pre-render event make one advance, and the last call decides the target: a
// plain advance after a named one goes to the next step.
void QVTutorial::advanceStep() {
    deferAdvanceStep_ = true;
    deferAdvanceStepTargetStepName_.reset();
}

void QVTutorial::advanceToStepNamed(const std::string& name) {
    deferAdvanceStep_ = true;
    deferAdvanceStepTargetStepName_ = name;
}

// Sets only the flag, so a target name that is already recorded still applies to this advance.
void QVTutorial::advanceStepImmediately() {
    deferAdvanceStep_ = true;
    deferredAdvanceStep();
}

// Gives null for -1 and for the step count, the values the active index has before the first step
// and after the last. The pointer leads into tutorialData_ and holds only while that is not
// replaced.
const Value* QVTutorial::step(std::int32_t index) const {
    if (!tutorialData_.isArray() || index < 0 || static_cast<std::size_t>(index) >= tutorialData_.array().size()) return nullptr;
    return &tutorialData_.array()[static_cast<std::size_t>(index)];
}

std::int32_t QVTutorial::getStepIndexNamed(const std::string& name, std::int32_t startingAtIndex) const {
    if (!tutorialData_.isArray()) return -1;
    const auto& steps = tutorialData_.array();
    // The first match wins, steps without a text name are passed over, and a negative start counts
    // as 0.
    for (std::size_t i = startingAtIndex < 0 ? 0 : static_cast<std::size_t>(startingAtIndex); i < steps.size(); ++i) {
        const auto n = stringAt(&steps[i], "name");
        if (n && *n == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void QVTutorial::deferredAdvanceStep() {
    // Must come before setUpStep, which skips the arrow and the message when there is no
    // controller.
    createMessageViewIfNeeded();
    const auto count = static_cast<std::int32_t>(tutorialData_.isArray() ? tutorialData_.array().size() : 0);
    // The completion message goes out while the old step is still the active one. The target is
    // read after this, so a listener that names a step during the dispatch decides where this same
    // advance goes.
    if (const Value* current = step(activeTutorialStep_))
        if (auto message = stringAt(current, "message_to_send_on_complete")) dispatchEvent(*message);

    std::int32_t next = activeTutorialStep_ + 1;
    if (deferAdvanceStepTargetStepName_) {
        // The search begins after the current step, so a name can only lead forward. At step 4 of
        // 10, a name found only at step 2 gives -1, then 10, and the tutorial finishes.
        next = getStepIndexNamed(*deferAdvanceStepTargetStepName_, activeTutorialStep_ + 1);
        if (next < 0) next = count;
    }
    // The request is cleared before the new step is set up, so an advance asked for during the
    // setup, say by a listener to its start message, is kept for the next pre-render event.
    deferAdvanceStep_ = false;
    deferAdvanceStepTargetStepName_.reset();
    if (next >= count) {
        // The count is one past the last index, so step() returns null from here on.
        activeTutorialStep_ = count;
        finishTutorial();
        return;
    }
    activeTutorialStep_ = next;
    setUpStep(next);
}

void QVTutorial::onPreRender(QVMsgPreRenderEvent&) {
    if (restartPending_) {
        // The refusal's popup is read first; the restart's log-in then starts the game or the tutorial.
        bool popupOpen = false;
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) popupOpen |= d && d->isKindOf(QVErrorPopup::staticClassInfo());
        const auto game = QVGameCommon::sharedInstance();
        // The game's blocking view also holds the restart back; without a game object nothing
        // blocks it.
        const bool blocked = game && game->blockingViewController() && game->blockingViewController()->isBlocking();
        if (!popupOpen && !blocked) {
            // Cleared before the request so that the restart is asked for once and not on each
            // following frame.
            restartPending_ = false;
            platform::logInfo("QVTutorial: finish_tutorial failed: restarting the game");
            qvRequestGameRestart();
        }
        // While a restart is waiting, no step is advanced, even if one was requested.
        return;
    }
    if (deferAdvanceStep_ && isActive()) deferredAdvanceStep();
}

// --- one step ---------------------------------------------------------------------------------------

std::int32_t QVTutorial::integerValue(const Value* value) {
    if (!value || !value->isNumber()) return 0;
    const double d = value->doubleValue();
    if (std::isnan(d)) return 0;
    // The limits are tested before the cast because casting a double outside the int range is
    // undefined. The cast drops the fraction towards zero: 2.9 gives 2, -2.9 gives -2, and
    // 3000000000 gives 2147483647.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}

// The codes are 0 left, 1 right, 2 up, 3 down and 4 for no target. With a target, a missing or
// unknown direction counts as right.
std::int32_t QVTutorial::arrowDirectionCode(const Value* direction, bool hasTarget) {
    if (!hasTarget) return 4;
    const std::string d = direction && direction->isString() ? direction->string() : std::string();
    if (d == "down") return 3;
    if (d == "up") return 2;
    if (d == "left") return 0;
    return 1;
}

// Reads a target such as "MapHex.12.-3" as the pair 12, -3. Anything else gives an empty result,
// which pointToTarget then treats as the name of a view.
std::optional<std::pair<std::int32_t, std::int32_t>> QVTutorial::hexTarget(const std::string& target) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at each dot and keeps empty parts, so "MapHex.5." has three parts; its empty last one
    // is refused below for having no digits.
    for (;;) {
        const auto dot = target.find('.', from);
        parts.push_back(target.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (parts.size() != 3 || parts[0] != "MapHex") return std::nullopt;
    std::int32_t xy[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const char* text = parts[static_cast<std::size_t>(i) + 1].c_str();
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        // Only a part with no leading number is refused; text after the digits is ignored, so "7a"
        // reads as 7.
        if (end == text) return std::nullopt;
        // Out of range saturates, as the coordinates are 32 bits.
        xy[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
    }
    return std::make_pair(xy[0], xy[1]);
}

// Translates two short target names into the names of cells; other names pass through unchanged.
std::string QVTutorial::backwardsCompatibilityArrowTargetMap(const std::string& name) {
    if (name == "Factory") return "QVBuildingStoreCell_Factory_SE";
    if (name == "Jeep") return "QVTrainUnitsCell_Jeep";
    return name;
}

void QVTutorial::setUpStep(std::int32_t index) {
    const Value* s = step(index);
    // A step without a name is neither logged nor saved, but the rest of its setup still runs.
    if (auto name = stringAt(s, "name")) {
        platform::Dictionary extra{{"tutorial_step_number", Value(std::to_string(integerValue(key(s, "step_number"))))}};
        platform::logInfo("QVTutorial: step %d \"%s\"", index, name->c_str());
        XKLogger::logMessage(*name, "TUTORIAL", extra);
        // Only steps marked can_start become resume points. If steps 2 and 5 are marked and the
        // app ends at step 4, the next start resumes at step 2.
        if (boolAt(s, "can_start")) {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setObject(kPlayerKey, Value(XKSession::sharedSession().velmoroUuid()));
            defaults.setObject(kStepKey, Value(*name));
            defaults.synchronize();
        }
    }
    if (const Value* hex = key(s, "select_hex"); hex && hex->isArray() && hex->array().size() >= 2) {
        const std::int32_t x = integerValue(&hex->array()[0]), y = integerValue(&hex->array()[1]);
        // Without a map on stage the selection is skipped, not put off until a map appears.
        if (auto world = QVIsoWorld::onStage()) {
            const auto selected = world->selectedTile();
            // A tile that is already selected is left alone, so the step does not trigger a second
            // selection of it.
            if (!selected || selected->hexX() != x || selected->hexY() != y) world->selectTileAtHexX(x, y);
        }
    }

    std::optional<std::string> target;
    if (auto t = stringAt(s, "arrow_target")) target = backwardsCompatibilityArrowTargetMap(*t);
    const auto skip = stringAt(s, "skip_step_condition");
    const auto skipTarget = stringAt(s, "skip_step_condition_target_step");
    const std::int32_t direction = arrowDirectionCode(key(s, "arrow_direction"), target.has_value());
    // Called even when the step has no target, with direction 4, so that the controller hears of
    // each step and does not keep the previous one's target.
    pointToTarget(target, direction, boolAt(s, "big_arrow"), boolAt(s, "show_done_button"), floatOf(key(s, "slider_target")), skip,
                  skipTarget);

    if (tutorialViewController_) {
        const auto view = tutorialViewController_->view();
        const Value* message = key(s, "message");
        if (message && message->isDictionary()) {
            const auto text = stringAt(message, "text");
            view->setHidden(false);
            tutorialViewController_->setText(text ? XKLocalizer::sharedInstance()->localizeString(*text) : std::string());
            const Value* location = message->find("location");
            // A location is exactly three entries, an alignment and two offsets, such as "top
            // left", 10, 20. Any other shape falls back to the top left corner without offsets.
            if (location && location->isArray() && location->array().size() == 3) {
                const auto& l = location->array();
                tutorialViewController_->setAlignment(l[0].isString() ? l[0].string() : std::string(),
                                                      {floatOf(&l[1]), floatOf(&l[2])});
            } else {
                tutorialViewController_->setAlignment("top left", {0, 0});
            }
            view->setUserInteractionEnabled(true);
        } else {
            // The lock stays: only the message, arrow and buttons go.
            view->setHidden(true);
            view->setUserInteractionEnabled(false);
        }
    }
    // Sent once the arrow and message are in place but before the timer and canned replies are
    // changed, so a listener that acts at once still meets the replies of the step before.
    if (auto message = stringAt(s, "message_to_send_on_start")) dispatchEvent(*message);

    if (const Value* timer = key(s, "uplink_timer"); timer && timer->isDictionary()) {
        // A step without uplink_timer leaves a running timer alone. With one, the old timer is
        // stopped first, and any action other than "start" does nothing more.
        stopUplinkTimer();
        if (stringAt(timer, "action") == std::optional<std::string>("start")) {
            const Value* specs = timer->find("mocked_responses");
            // A missing list becomes an empty array, so replies from an earlier timer are not sent
            // again by this one.
            setUplinkMockedResponses(specs && specs->isArray() ? *specs : Value(platform::Array{}));
            startUplinkTimer(integerValue(timer->find("delta")));
        }
    }
    setMockedResponsesForStep(index);
}

void QVTutorial::pointToTarget(const std::optional<std::string>& target, std::int32_t direction, bool bigArrow, bool showDoneButton,
                               float sliderTarget, const std::optional<std::string>& skipCondition,
                               const std::optional<std::string>& skipTarget) {
    if (!tutorialViewController_) return;
    if (target)
        if (auto hex = hexTarget(*target)) {
            // The done button and the slider target are not passed on for a map target; they apply
            // only when pointing at a view.
            tutorialViewController_->pointToHex(hex->first, hex->second, direction, bigArrow, skipCondition, skipTarget);
            return;
        }
    tutorialViewController_->pointToViewNamed(target, direction, bigArrow, showDoneButton, sliderTarget, skipCondition, skipTarget);
}

void QVTutorial::createMessageViewIfNeeded() {
    if (tutorialViewController_) return;
    // The controller is given a shared pointer to this tutorial, so the object must itself be
    // owned by one, as initWithScreenWidth arranges.
    tutorialViewController_ = QVTutorialViewController::initWithTutorial(sharedAs<QVTutorial>(), screenWidth_, screenHeight_);
    if (auto game = QVGameCommon::sharedInstance())
        if (const auto& layer = game->tutorialOverlayView()) layer->addSubview(tutorialViewController_->view());
}

// --- canned replies ---------------------------------------------------------------------------------

void QVTutorial::setMockedResponsesForStep(std::int32_t index) {
    // Walks from the first step so that a resumed tutorial has the same global replies as one
    // played through: with lists on steps 0 and 4, a resume at 6 uses the list of step 4. A later
    // list replaces the earlier one whole, and an empty array clears it.
    Value global;
    for (std::int32_t i = 0; i <= index; ++i) {
        const Value* specs = key(step(i), "global_mocked_responses");
        if (specs && specs->isArray()) global = *specs;
    }
    setGlobalMockedResponses(global);
    // Step-specific replies last for one step: a step without its own list passes an empty value,
    // which disables those of the step before.
    const Value* own = key(step(index), "step_specific_mocked_responses");
    setStepSpecificMockedResponses(own && own->isArray() ? *own : Value());
}

std::vector<std::shared_ptr<XKMockedResponse>> QVTutorial::installMocks(std::vector<std::shared_ptr<XKMockedResponse>>& list,
                                                                        const Value& specs) {
    // The old replies are disabled before the list is cleared, since dropping the pointers here
    // need not end a reply that is still enabled.
    for (const auto& m : list) m->disable();
    list.clear();
    if (!specs.isArray()) return list;
    for (const Value& spec : specs.array()) {
        const auto call = stringAt(&spec, "call");
        const auto file = stringAt(&spec, "file");
        if (!call || !file) {
            platform::logWarning("QVTutorial: a canned reply without \"call\" or \"file\" is skipped");
            continue;
        }
        // This call may not be answered by a canned reply from the step file;
        // setUplinkMockedResponses makes the same check.
        if (*call == kRefusedCall) {
            platform::logWarning("QVTutorial: a canned reply for %s is refused", kRefusedCall);
            continue;
        }
        const Value* params = spec.find("params");
        // The params entry has three forms: the text "any", an array that is handed on as given,
        // or anything else, which is handed on as an empty value.
        const bool any = params && params->isString() && params->string() == "any";
        auto mock = XKMockedResponse::create(*call, params && params->isArray() ? *params : Value(), any, *file);
        mock->enable();
        list.push_back(std::move(mock));
    }
    return list;
}

void QVTutorial::setGlobalMockedResponses(const Value& specs) { installMocks(globalMockedResponses_, specs); }

void QVTutorial::setStepSpecificMockedResponses(const Value& specs) { installMocks(stepSpecificMockedResponses_, specs); }

// Unlike the other two lists, these replies are only stored here; timerEventDidComplete sends them
// when the timer ends.
void QVTutorial::setUplinkMockedResponses(const Value& specs) {
    uplinkMockedResponses_.clear();
    if (!specs.isArray()) return;
    for (const Value& spec : specs.array()) {
        const auto call = stringAt(&spec, "call");
        const auto file = stringAt(&spec, "file");
        if (!call || !file || *call == kRefusedCall) {
            platform::logWarning("QVTutorial: an uplink reply without \"call\" or \"file\", or for %s, is skipped", kRefusedCall);
            continue;
        }
        const Value* params = spec.find("params");
        const bool any = params && params->isString() && params->string() == "any";
        uplinkMockedResponses_.push_back(
            QVUplinkMockedResponse::initWithServiceAndMethod(*call, params && params->isArray() ? *params : Value(), any, *file));
    }
}

void QVTutorial::startUplinkTimer(double seconds) {
    auto timers = QVTimerManager::timerManager();
    if (!timers) return;
    // The timer manager receives a weak pointer, so a waiting timer does not keep the tutorial
    // alive.
    uplinkTimer_ = timers->addEventByTimeInterval(seconds, std::weak_ptr<QVTimerManagerProtocol>(sharedAs<QVTutorial>()));
}

void QVTutorial::stopUplinkTimer() {
    if (!uplinkTimer_) return;
    if (auto timers = QVTimerManager::timerManager()) timers->cancelTimerEvent(uplinkTimer_);
    uplinkTimer_.reset();
}

void QVTutorial::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    // A timer that has since been stopped or replaced no longer matches, so a late completion from
    // it is ignored.
    if (!timer || timer != uplinkTimer_) return;
    // Cleared before the results go out, so that a new timer started while they are handled is not
    // wiped afterwards.
    uplinkTimer_.reset();
    const auto game = QVGameCommon::sharedInstance();
    const auto manager = game ? game->connectionManager() : nullptr;
    if (!manager) return;
    platform::logInfo("QVTutorial: %zu canned uplink results", uplinkMockedResponses_.size());
    // Looping over a copy matters because handling a result can change the step and with it the
    // list, which would invalidate the iteration.
    const auto mocks = uplinkMockedResponses_;
    for (const auto& m : mocks) manager->sendUplinkTutorialServiceResult(m->response());
}

// --- events and finish ------------------------------------------------------------------------------

bool QVTutorial::allowedToTapHex(std::int32_t x, std::int32_t y) const {
    // While the arrow points at a view or at nothing, this allows no hex at all.
    if (!tutorialViewController_ || !tutorialViewController_->pointingToHex()) return false;
    return tutorialViewController_->targetHex() == std::make_pair(x, y);
}

void QVTutorial::dispatchEvent(const std::string& type) {
    // An empty type is dropped, so a step can hold an empty message text without sending a
    // nameless event.
    if (!isActive() || type.empty()) return;
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(type));
}

void QVTutorial::dispatchEvent(const std::shared_ptr<QVEvent>& event) {
    if (!isActive() || !event) return;
    QVBroadcaster::sharedInstance().dispatchEvent(event);
}

void QVTutorial::openTutorialIntro(QVEvent&) { QVGenericMenu::createWithConfigurationName("Start Tutorial Dialog")->show(); }

void QVTutorial::openTutorialOutro(QVEvent&) {
    // The last word stands alone: the menus the steps opened close beneath it.
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    QVGenericMenu::createWithConfigurationName("Tutorial Outro")->show();
}

void QVTutorial::finishTutorial() {
    // Keeps this object alive through a finish asked from one of its own callers' handlers.
    const auto self = sharedAs<QVTutorial>();
    // All canned replies go before the finish command is sent below, so that none of them can
    // answer it.
    setStepSpecificMockedResponses(Value(platform::Array{}));
    setGlobalMockedResponses(Value(platform::Array{}));
    setUplinkMockedResponses(Value(platform::Array{}));
    stopUplinkTimer();
    if (tutorialViewController_) {
        // Moving the controller into a local empties the member first, so code that runs while the
        // view is removed already sees a tutorial without one.
        const auto controller = std::move(tutorialViewController_);
        tutorialViewController_.reset();
        if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    }
    // A pending advance is dropped, or a later pre-render event could try to move a tutorial that
    // has ended.
    deferAdvanceStep_ = false;
    deferAdvanceStepTargetStepName_.reset();
    platform::logInfo("QVTutorial: finished");
    // The answer comes back to serviceDidFinishTutorial, or to
    // serviceDidFinishFinishTutorialWithError if the command fails.
    QVFinishTutorialCommand::finishTutorialWithDelegate(self);
    // These reports go out when the finish is requested, not when it is confirmed, so a finish
    // that is then refused has been reported too.
    XKLogger::logMessage("finish_tutorial", "TUTORIAL");
    QVUtilsCommon::logFBEvent("KrV Tutorial Completion");
    QVExternalServices::adTrackerEvent("tutorial_complete", "");
    QVExternalServices::attributionEvent(kCompletionToken);
}

void QVTutorial::serviceDidFinishTutorial() {
    const auto game = QVGameCommon::sharedInstance();
    const auto player = game ? game->localPlayer() : nullptr;
    // The connection and the game start only for a player with a home town, with this object as
    // the connection's start delegate.
    if (player && player->hometown()) {
        if (const auto& manager = game->connectionManager())
            manager->startWithDelegate(std::static_pointer_cast<QVConnectionManagerStartProtocol>(sharedAs<QVTutorial>()));
        game->start();
    } else {
        platform::logWarning("QVTutorial: the player has no home town: the game is not started");
    }
    // The saved step is removed only after the finish has succeeded. After a refusal it stays, so
    // the same player resumes from it once the game has restarted.
    auto& defaults = platform::UserDefaults::standard();
    defaults.removeObject(kPlayerKey);
    defaults.removeObject(kStepKey);
    defaults.synchronize();
}

void QVTutorial::serviceDidFinishFinishTutorialWithError(const std::string& reason) {
    platform::logWarning("QVTutorial: finish_tutorial refused: %s", reason.c_str());
    // Only a flag is set here; onPreRender carries out the restart when no error popup or blocking
    // view is in the way.
    restartPending_ = true;
}

// --- the start scene --------------------------------------------------------------------------------

std::function<void()>& QVStartTutorialScene::switchToGameScene() {
    // Holds an empty function until other code assigns one, so each use tests it before calling;
    // tutorialSource works the same way.
    static std::function<void()> f;
    return f;
}

std::function<std::shared_ptr<QVTutorial>()>& QVStartTutorialScene::tutorialSource() {
    static std::function<std::shared_ptr<QVTutorial>()> f;
    return f;
}

void QVStartTutorialScene::initWithWidth(float width, float height, const Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    addChild(SPQuad::create(width, height, 0x202830));
    // The scene keeps no pointer of its own to the tutorial, so whatever stands behind the source
    // has to keep it alive.
    if (const auto& source = tutorialSource())
        if (auto tutorial = source()) tutorial->start();
    // Sent after the tutorial's start, so canned replies that the first step installs are already
    // in place when the sync goes out.
    sendSync();
}

void QVStartTutorialScene::sendSync() {
    platform::logInfo("QVStartTutorialScene: player sync");
    QVPlayerSyncCommand::playerSyncWithDelegate(sharedAs<QVStartTutorialScene>());
}

void QVStartTutorialScene::serviceDidFinishPlayerSync() {
    platform::logInfo("QVStartTutorialScene: synced, to the map");
    if (const auto& f = switchToGameScene()) f();
}

void QVStartTutorialScene::serviceDidFinishPlayerSyncWithError(const std::string& reason) {
    // Without the sync the map never comes: try again after a pause rather than wait for ever.
    platform::logWarning("QVStartTutorialScene: sync failed (%s): again in %.0f s", reason.c_str(), kRetryDelay);
    // Each failure schedules one new attempt, with no limit on their number. The weak pointer lets
    // the scene go away while an attempt is waiting.
    if (auto timers = QVTimerManager::timerManager())
        retry_ = timers->addEventByTimeInterval(kRetryDelay, std::weak_ptr<QVTimerManagerProtocol>(sharedAs<QVStartTutorialScene>()));
}

void QVStartTutorialScene::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    // Only the timer of the latest attempt counts, so a stray completion cannot send an extra
    // sync.
    if (!timer || timer != retry_) return;
    retry_.reset();
    sendSync();
}
