/*
 * Fills the picker's table cell and confirmation dialog from either of two server types, and runs
 * the dialog's countdown. The describe functions expose the labels, groups and buttons as named
 * properties; setting one stores the pointer and then adopts the view into its parent. A configure
 * call writes the texts, remembers the name to confirm and hands over to startLayout, which picks
 * the details or the countdown layout. A button tap or the end of the countdown stops the timer
 * and goes through the virtual confirm or cancel to the weakly held delegate. Labels and groups
 * may be absent, so the code tests them before use.
 */
#include "kit/serverpicker/GSPViews.h"

#include <cmath>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
const platform::Color kHalfWhite{1, 1, 1, 0.5};
const platform::Color kWhite{1, 1, 1, 1};

// Registers one view field as a property whose setter both stores the view and places it. Both
// template types are deduced from the member pointer and the function pointer, so callers write +
// before their lambdas: a plain lambda would not match the pointer parameter during deduction.
template <class C, class T>
void addPart(platform::ClassInfo& i, const char* name, std::shared_ptr<T> C::*field, void (*adopt)(C&, const std::shared_ptr<T>&)) {
    i.addProperty(xk::makeProperty<C, std::shared_ptr<T>>(
        name, [field](const C& c) { return c.*field; },
        [field, adopt](C& c, std::shared_ptr<T> v) {
            // The field must be set before adopt runs, because the dialog compares the incoming
            // part with its own fields to tell a group, the switch wrapper or the cancel button
            // from the rest.
            c.*field = v;
            adopt(c, v);
        }));
}

void describeGSPTableCell(platform::ClassInfo& i) {
    using C = GSPTableCell;
    auto adopt = +[](C& c, const std::shared_ptr<XKLabel>& l) { c.adopt(l); };
    addPart(i, "serverNameLabel", &C::serverNameLabel, adopt);
    addPart(i, "serverDataValidDatetimeLabel", &C::serverDataValidDatetimeLabel, adopt);
    addPart(i, "gitBranchLabel", &C::gitBranchLabel, adopt);
    addPart(i, "gitCommitLabel", &C::gitCommitLabel, adopt);
    addPart(i, "messageLabel", &C::messageLabel, adopt);
}

void describeGSPConfirmationDialog(platform::ClassInfo& i) {
    using D = GSPConfirmationDialog;
    auto label = +[](D& d, const std::shared_ptr<XKLabel>& l) { d.adopt(l); };
    // The five labels share one field type, and std::pair turns the string literals into const
    // char*, so names of different lengths still fit one braced list.
    for (auto [name, field] : {std::pair{"serverNameLabel", &D::serverNameLabel}, std::pair{"dataValidDatetimeLabel", &D::dataValidDatetimeLabel},
                               std::pair{"messageLabel", &D::messageLabel}, std::pair{"serverDetailLabel", &D::serverDetailLabel},
                               std::pair{"countdownLabel", &D::countdownLabel}})
        addPart(i, name, field, label);
    // The text belongs inside the default row. If that row is not set yet, the null parent sends
    // the text to the dialog itself until the row arrives.
    addPart(i, "defaultTextRun", &D::defaultTextRun, +[](D& d, const std::shared_ptr<XKLabel>& l) { d.adopt(l, d.setAsDefaultView.get()); });
    auto view = +[](D& d, const std::shared_ptr<XKView>& v) { d.adopt(v); };
    addPart(i, "setAsDefaultView", &D::setAsDefaultView, view);
    addPart(i, "countdownBar", &D::countdownBar, view);
    addPart(i, "buttonsGroup", &D::buttonsGroup, view);
    addPart(i, "defaultSwitchWrapper", &D::defaultSwitchWrapper,
            +[](D& d, const std::shared_ptr<XKWrapperView>& w) { d.adopt(w, d.setAsDefaultView.get()); });
    auto button = +[](D& d, const std::shared_ptr<XKButton>& b) { d.adoptButton(b); };
    addPart(i, "cancelButton", &D::cancelButton, button);
    addPart(i, "confirmButton", &D::confirmButton, button);
    // These names must match the action strings that adoptButton gives to the buttons, or a tap
    // would not reach its method.
    i.addMethod("didTapOKButton:", platform::bindMethod(&D::didTapOKButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&D::didTapCancelButton));
}

void describeDialogWithCDN(platform::ClassInfo& i) {
    using D = GSPConfirmationDialogWithCDN;
    // The setter goes through setCDNTextField, so a configured field is also placed in the dialog
    // and has its autocorrection set.
    i.addProperty(xk::makeProperty<D, std::shared_ptr<XKTextField>>(
        "cdnTextField", [](const D& d) { return d.cdnTextField; }, [](D& d, std::shared_ptr<XKTextField> f) { d.setCDNTextField(std::move(f)); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(GSPTableCell, XKTableViewCell, describeGSPTableCell)
PLATFORM_CLASS_IMPL_WITH(GSPConfirmationDialog, XKView, describeGSPConfirmationDialog)
PLATFORM_CLASS_IMPL_WITH(GSPConfirmationDialogWithCDN, GSPConfirmationDialog, describeDialogWithCDN)

namespace gsp {

platform::Color statusColor(bool good) { return XKColorExtensions::colorWithWebColor(good ? 0x34DD00 : 0xFF5353); }

std::string detailText(const std::string& owner, const std::string& branch, const std::string& commit, const std::string& dataset,
                       const std::string& deployed) {
    // An empty value keeps its line: without a branch the second line reads just "Git Branch: ",
    // so the text has five lines as long as the values hold no line breaks.
    return "Created by: " + owner + "\nGit Branch: " + branch + "\nGit Commit: " + commit + "\nDataset: " + dataset +
           "\nDeployed on: " + deployed;
}

void showMessage(XKLabel* label, const std::string& message) {
    if (!label) return;
    // Title and colour are both set in either case, since a reused cell may still carry the dimmed
    // placeholder, or the full white, of the server it showed before.
    label->setTitle(message.empty() ? std::string("No message") : message);
    label->setFontColor(message.empty() ? kHalfWhite : kWhite);
}

}  // namespace gsp

// --- cell ---

std::shared_ptr<GSPTableCell> GSPTableCell::create() {
    auto cell = make<GSPTableCell>();
    cell->setConfiguration(XKConfiguration::configurationNamed("GSPTableCell"));
    return cell;
}

void GSPTableCell::adopt(const std::shared_ptr<XKLabel>& label) {
    // A label already in this cell is left alone, so setting the same property twice does not add
    // it again.
    if (label && label->superview().get() != this) addSubview(label);
}

// Common end of both setters, which differ in where the values come from and in the time's colour.
// A label the configuration did not supply is skipped.
void GSPTableCell::show(const std::string& name, bool reachable, const std::string& branch, const std::string& commit,
                        const std::string& time, const platform::Color& timeColor, const std::string& message) {
    if (serverNameLabel) {
        serverNameLabel->setTitle(name);
        serverNameLabel->setFontColor(gsp::statusColor(reachable));
    }
    if (gitBranchLabel) gitBranchLabel->setTitle(branch);
    if (gitCommitLabel) gitCommitLabel->setTitle(commit);
    if (serverDataValidDatetimeLabel) {
        serverDataValidDatetimeLabel->setTitle(time);
        serverDataValidDatetimeLabel->setFontColor(timeColor);
    }
    gsp::showMessage(messageLabel.get(), message);
}

void GSPTableCell::setServerInfo(GSPServerInfoPtr info) {
    serverInfo_ = std::move(info);
    // A null server clears the stored one and leaves the label texts as they were.
    if (!serverInfo_) return;
    const auto& s = *serverInfo_;
    show(s.name(), s.isReachable(), s.field(GSPServerInfo::kGitBranch), s.field(GSPServerInfo::kGitCommit),
         s.field(GSPServerInfo::kDeployDatetime), kHalfWhite, s.field(GSPServerInfo::kMessage));
}

void GSPTableCell::setKitServerInfo(const XKServerInfoPtr& info) {
    // The cell stores no kit server, so serverInfo() returns null after this call.
    serverInfo_.reset();
    if (!info) return;
    // Expired data replaces the time with a notice in the bad status colour; otherwise the time is
    // shown in the good one.
    const bool expired = info->hasDataExpired();
    show(info->serverName, info->isReachable, info->gitBranch, info->gitCommit, expired ? "Data expired!" : info->dataValidDatetime(),
         gsp::statusColor(!expired), info->message());
}

// --- dialog ---

GSPConfirmationDialog::GSPConfirmationDialog(const Rect& frame) : XKView(frame) {}

GSPConfirmationDialog::~GSPConfirmationDialog() { timer_.cancel(); }

void GSPConfirmationDialog::adopt(const std::shared_ptr<platform::ui::View>& part, XKView* parent) {
    if (!part) return;
    // No parent given, or a group that does not exist yet, means the dialog itself is the parent.
    platform::ui::View* into = parent ? static_cast<platform::ui::View*>(parent) : this;
    // Stops repeated work when a part is set again, and ends the nested adopt calls below for
    // parts already in place.
    if (part->superview().get() == into) return;
    part->removeFromSuperview();
    into->addSubview(part);
    // Parts configured before their group move in once the group is there.
    if (part == setAsDefaultView) {
        if (defaultTextRun) adopt(defaultTextRun, setAsDefaultView.get());
        if (defaultSwitchWrapper) adopt(defaultSwitchWrapper, setAsDefaultView.get());
    }
    if (part == buttonsGroup) {
        if (cancelButton) adopt(cancelButton, buttonsGroup.get());
        if (confirmButton) adopt(confirmButton, buttonsGroup.get());
    }
    // The check for an existing wrapped view keeps the switch, and its state, when the wrapper
    // later moves from the dialog into the default row.
    if (part == defaultSwitchWrapper && !defaultSwitchWrapper->wrappedView()) defaultSwitchWrapper->setWrappedView(platform::ui::Switch::create());
}

void GSPConfirmationDialog::adoptButton(const std::shared_ptr<XKButton>& button) {
    if (!button) return;
    adopt(button, buttonsGroup.get());
    button->setTarget(sharedAs<GSPConfirmationDialog>());
    // Whatever is not the current cancel button is treated as the OK button, which is why the
    // field has to be stored before this runs.
    button->setAction(button == cancelButton ? "didTapCancelButton:" : "didTapOKButton:");
}

std::shared_ptr<platform::ui::Switch> GSPConfirmationDialog::defaultSwitch() const {
    return defaultSwitchWrapper ? std::dynamic_pointer_cast<platform::ui::Switch>(defaultSwitchWrapper->wrappedView()) : nullptr;
}

void GSPConfirmationDialog::configureWithItem(const GSPServerInfoPtr& info, int layout) {
    // With a null server the labels and the confirmed name keep their earlier values, but the
    // layout below still starts afresh.
    serverInfo_ = info;
    if (info) {
        const auto& s = *info;
        if (serverNameLabel) {
            serverNameLabel->setTitle(s.name());
            serverNameLabel->setFontColor(gsp::statusColor(s.isReachable()));
        }
        if (serverDetailLabel)
            serverDetailLabel->setTitle(gsp::detailText(s.field(GSPServerInfo::kOwner), s.field(GSPServerInfo::kGitBranch),
                                                        s.field(GSPServerInfo::kGitCommit), s.field(GSPServerInfo::kDataset),
                                                        s.field(GSPServerInfo::kDeployDatetime)));
        // The data-valid label shows no text, only the colour of whether the data is still valid.
        if (dataValidDatetimeLabel) {
            dataValidDatetimeLabel->setTitle(std::string());
            dataValidDatetimeLabel->setFontColor(gsp::statusColor(!s.hasDataExpired()));
        }
        gsp::showMessage(messageLabel.get(), s.field(GSPServerInfo::kMessage));
        confirmedName_ = s.name();
    }
    startLayout(layout);
}

void GSPConfirmationDialog::configureWithKitItem(const XKServerInfoPtr& info, int layout) {
    // Drops a server left by configureWithItem, so serverInfo() does not return one that is no
    // longer displayed.
    serverInfo_.reset();
    if (info) {
        if (serverNameLabel) {
            serverNameLabel->setTitle(info->serverName);
            serverNameLabel->setFontColor(gsp::statusColor(info->isReachable));
        }
        if (serverDetailLabel)
            serverDetailLabel->setTitle(gsp::detailText(info->owner, info->gitBranch, info->gitCommit, info->dataset, info->deployDatetime()));
        const bool expired = info->hasDataExpired();
        if (dataValidDatetimeLabel) {
            dataValidDatetimeLabel->setTitle(expired ? std::string("Data expired!") : info->dataValidDatetime());
            dataValidDatetimeLabel->setFontColor(gsp::statusColor(!expired));
        }
        gsp::showMessage(messageLabel.get(), info->message());
        confirmedName_ = info->serverName;
    }
    startLayout(layout);
}

void GSPConfirmationDialog::startLayout(int layout) {
    // Values other than kLayoutCountdown fall back to details, so an unknown layout cannot start a
    // countdown.
    layout_ = layout == kLayoutCountdown ? kLayoutCountdown : kLayoutDetails;
    // The old timer ends before the new count is set, so configuring the dialog again restarts
    // from three seconds with a single timer.
    timer_.cancel();
    currentCountdown_ = kCountdownSeconds;
    if (layout_ == kLayoutCountdown) {
        // A weak pointer in the tick keeps the timer from holding the dialog in memory; a tick
        // after its death does nothing.
        std::weak_ptr<GSPConfirmationDialog> weak = sharedAs<GSPConfirmationDialog>();
        timer_ = platform::MainLoop::main().every(kTick, [weak] {
            if (auto self = weak.lock()) self->updateCounter();
        });
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void GSPConfirmationDialog::updateDefaultSwitch(bool on) {
    if (auto s = defaultSwitch()) s->setOn(on);
}

void GSPConfirmationDialog::updateCounter() {
    // Confirming can make the delegate remove and release this dialog, and the lines after
    // didTapOKButton still use its members.
    auto keep = sharedAs<GSPConfirmationDialog>();
    currentCountdown_ -= static_cast<float>(kTick);
    if (currentCountdown_ < 0) {
        timer_.cancel();
        // Clamped so that the bar below gets width zero and not a negative one.
        currentCountdown_ = 0;
        didTapOKButton();
    }
    if (countdownBar) {
        const Rect f = countdownBar->frame();
        // The bar shrinks in proportion to the time left: with 1.5 of 3 seconds left and a dialog
        // 300 wide it is 150 wide. The label rounds up, so it shows 2 at that moment.
        countdownBar->setFrameDirect(Rect{f.x, f.y, currentCountdown_ / kCountdownSeconds * bounds().width, f.height});
    }
    if (countdownLabel)
        countdownLabel->setTitle("Game will start in " + std::to_string(static_cast<int>(std::ceil(currentCountdown_))) + " sec...");
}

void GSPConfirmationDialog::didTapOKButton() {
    // Stopped before confirming, so that a tap on Skip is not followed by a second confirmation
    // from the timer.
    timer_.cancel();
    confirm();
}

void GSPConfirmationDialog::didTapCancelButton() {
    timer_.cancel();
    cancel();
}

void GSPConfirmationDialog::confirm() {
    // Virtual so that a subclass can report to another delegate; here a delegate that has died
    // means nothing happens.
    if (auto d = delegate()) d->didGSPConfirmServer(confirmedName_);
}

void GSPConfirmationDialog::cancel() {
    if (auto d = delegate()) d->didGSPCancel();
}

void GSPConfirmationDialog::didMoveToSuperview() {
    XKView::didMoveToSuperview();
    // Off the screen the countdown has nothing left to start.
    if (!superview()) timer_.cancel();
}

void GSPConfirmationDialog::layoutSubviews() {
    XKView::layoutSubviews();
    const bool details = layout_ == kLayoutDetails;
    if (setAsDefaultView) setAsDefaultView->setHidden(!details);
    if (countdownBar) countdownBar->setHidden(details);
    if (countdownLabel) countdownLabel->setHidden(details);
    if (!buttonsGroup) return;
    const Rect g = buttonsGroup->bounds();
    // Details splits the group in halves; the countdown gives cancel four fifths. With a group 200
    // wide, details places the buttons at x 1 and 101, both 98 wide, and the countdown places them
    // at 1 and 161, with widths 158 and 38.
    const double cancelShare = details ? 0.5 : 0.8, confirmShare = details ? 0.5 : 0.2;
    const double h = g.height - 2;
    if (cancelButton) cancelButton->setFrameDirect(Rect{1, 1, g.width * cancelShare - 2, h});
    if (confirmButton) {
        confirmButton->setFrameDirect(Rect{g.width * cancelShare + 1, 1, g.width * confirmShare - 2, h});
        const char* title = details ? "OK" : "Skip";
        // The title is compared first, so a layout pass sets it just when it changes.
        if (confirmButton->title() != title) confirmButton->setTitle(title);
    }
}

void GSPConfirmationDialogWithCDN::setCDNTextField(std::shared_ptr<XKTextField> field) {
    cdnTextField = std::move(field);
    if (!cdnTextField) return;
    // Called without a parent, so the field sits directly in the dialog and not in one of its
    // groups.
    adopt(cdnTextField);
    cdnTextField->setAutocorrectionType(1);  // off
}
