/*
 * Places a platform text field inside the shared text widget and stands between that field and the
 * menu that listens to it. Once a delegate is set, the field reports to this widget, which
 * forwards each question and event to the delegate and allows whatever the delegate leaves
 * unanswered. Text changes come another way, through a notification observed from the end of
 * configuration until destruction. Configuration also makes sure that an inner field exists and
 * gives it the common look. A flag shared by the whole class can stop any editing from starting
 * through these callbacks.
 */
#include "game/ui/QVTextField.h"

#include <algorithm>

#include "kit/DynamicStrings.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace pui = platform::ui;

namespace {
// One flag for all fields, built at the first call.
bool& allDisabledFlag() {
    static bool flag = false;
    return flag;
}

std::string firstTextArgument(const std::vector<platform::Value>& args) { return args.empty() ? std::string() : args[0].stringValue(); }

void describeTextField(platform::ClassInfo& i) {
    using F = QVTextField;
    i.addProperty(xk::makeProperty<F, std::shared_ptr<pui::TextField>>(
        "textField", [](const F& f) { return f.textField(); }, [](F& f, std::shared_ptr<pui::TextField> t) { f.setTextField(t); }));
    // Can be written but not read back: only the translated text is kept, so the getter has no key
    // to return.
    i.addProperty(xk::makeProperty<F, std::string>("localizablePlaceholder", [](const F&) { return std::string(); },
                                                   [](F& f, std::string key) { f.setLocalizablePlaceholder(key); }));
    i.addProperty(xk::makeProperty<F, int>("textHorizontalAlignment", [](const F& f) { return f.textHorizontalAlignment(); },
                                           [](F& f, int a) { f.setTextHorizontalAlignment(a); }));
    i.addProperty(xk::makeProperty<F, int>("textVerticalAlignment", [](const F& f) { return f.textVerticalAlignment(); },
                                           [](F& f, int a) { f.setTextVerticalAlignment(a); }));
    i.addMethod("doneNumberPad", platform::bindMethod(&F::doneNumberPad));
    i.addMethod("textHorizontalAlignmentForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(qvEnumValueForString(firstTextArgument(args), {"left", "center", "right"}, 0));
    });
    i.addMethod("textVerticalAlignmentForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        // The fallback differs from the horizontal one: an unknown name gives 1, the position of
        // "top", and not 0, which is "center".
        return platform::Value(qvEnumValueForString(firstTextArgument(args), {"center", "top", "bottom", "fill"}, 1));
    });
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTextField, QVTextEntryWidget, describeTextField)

QVTextField::~QVTextField() {
    // The platform field is shared and may outlive this widget, so its edit is ended here while
    // the widget can still reach it.
    if (textField_ && textField_->isFirstResponder()) textField_->resignFirstResponder();
    if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void QVTextField::setTextField(std::shared_ptr<pui::TextField> field) {
    if (field == textField_) return;
    if (textField_ && delegate_.lock()) textField_->setDelegate({});
    // The old field must let go of the toolbar, since the same bar is handed to the new field
    // below.
    if (textField_) textField_->inputAccessoryView = nullptr;
    textField_ = std::move(field);
    if (!textField_) return;
    textField_->inputAccessoryView = keyboardToolbar_;
    // Applies the alignment, placeholder, font and other values set before this field existed.
    adoptInput(textField_);
    // The field is given this widget as its delegate, not the menu itself. With no live delegate
    // this step is left out, and setDelegate makes the link later.
    if (delegate_.lock()) textField_->setDelegate(std::static_pointer_cast<QVTextField>(shared_from_this()));
}

void QVTextField::applySettings(pui::TextInputView& control) {
    QVTextEntryWidget::applySettings(control);
    control.setTextAlignment(textHorizontalAlignment_);
    // Vertical alignment and placeholder are set through the text field type, so another kind of
    // text input skips them.
    if (auto* field = dynamic_cast<pui::TextField*>(&control)) {
        field->contentVerticalAlignment = textVerticalAlignment_;
        // An empty text means none was set here, and a placeholder the field brought along then
        // stays.
        if (!placeholder_.empty()) field->setPlaceholder(placeholder_);
    }
}

void QVTextField::setKeyboardDoneToolbar(bool on, const platform::Rect& frame) {
    if (!on) {
        if (keyboardToolbar_) keyboardToolbar_->removeFromSuperview();
        keyboardToolbar_ = nullptr;
    } else {
        // The bar is built once; a second call with the toolbar on only moves it to the new frame.
        if (!keyboardToolbar_) {
            auto bar = XKView::create();
            bar->setBackgroundColor(platform::Color{0, 0, 0, 0.6});
            auto done = XKButton::create();
            done->setTitle(kit::translateString("Done"));
            if (done->label()) done->label()->setFontColor(platform::Color{1, 1, 1, 1});
            done->setName("keyboardDone");
            done->setTarget(sharedAs<QVTextField>());
            // Must be the name under which describeTextField registers the method, as the button
            // calls its target by that name.
            done->setAction("doneNumberPad");
            bar->addSubview(done);
            keyboardToolbar_ = bar;
        }
        // The button is the first view added to the bar, so front() finds it. For a frame of 320
        // by 44 it lands at (240, 2) with 72 by 40, which leaves 8 free on the right; the limits
        // keep it from negative positions on a bar narrower than 80 or lower than 40.
        keyboardToolbar_->setFrame(frame);
        // The flexible space before it leaves the button at the bar's right end.
        if (const auto& done = keyboardToolbar_->subviews().front())
            done->setFrame({std::max(0.0, frame.width - 80), std::max(0.0, (frame.height - 40) / 2), 72, std::min(40.0, frame.height)});
    }
    // Runs for both cases: with the toolbar off the pointer is null, which takes the bar away from
    // the field.
    if (textField_) textField_->inputAccessoryView = keyboardToolbar_;
}

void QVTextField::doneNumberPad() {
    if (textField_ && textField_->isFirstResponder()) textField_->resignFirstResponder();
}

void QVTextField::setLocalizablePlaceholder(const std::string& key) {
    placeholder_ = kit::translateString(key);
    if (textField_) textField_->setPlaceholder(placeholder_);
}

void QVTextField::setTextHorizontalAlignment(int alignment) {
    textHorizontalAlignment_ = alignment;
    if (textField_) textField_->setTextAlignment(alignment);
}

void QVTextField::setTextVerticalAlignment(int alignment) {
    textVerticalAlignment_ = alignment;
    if (textField_) textField_->contentVerticalAlignment = alignment;
}

void QVTextField::setDelegate(std::weak_ptr<pui::TextFieldDelegate> delegate) {
    delegate_ = std::move(delegate);
    // Set even when the delegate given is empty, so the field still asks this widget, which then
    // answers by its defaults.
    if (textField_) textField_->setDelegate(std::static_pointer_cast<QVTextField>(shared_from_this()));
}

std::shared_ptr<pui::TextFieldDelegate> QVTextField::menu() const {
    auto d = delegate_.lock();
    // A widget named as its own delegate counts as having none; otherwise each forwarded call
    // would come straight back here without end. An expired delegate gives null too.
    if (d.get() == static_cast<const pui::TextFieldDelegate*>(this)) return nullptr;
    return d;
}

void QVTextField::setAllDisabled(bool disabled) { allDisabledFlag() = disabled; }

bool QVTextField::allDisabled() { return allDisabledFlag(); }

void QVTextField::awakeFromConfiguration(const XKConfigurationPtr& configuration) {
    QVTextEntryWidget::awakeFromConfiguration(configuration);
    // Both ways of waking end in finishConfiguration, so it has to bear being run more than once.
    finishConfiguration();
}

void QVTextField::awakeFromConfiguration() {
    QVTextEntryWidget::awakeFromConfiguration();
    finishConfiguration();
}

void QVTextField::finishConfiguration() {
    // A field the configuration put straight into the wrapper is the inner field too.
    if (!textField_ && wrapperView()) setTextField(std::dynamic_pointer_cast<pui::TextField>(wrapperView()->wrappedView()));
    // From here on there is an inner field, which the lines below use without a check.
    if (!textField_) setTextField(pui::TextField::create());
    // These come after the configured values on purpose: every game field looks and answers alike.
    textField_->borderStyle = pui::kTextBorderNone;
    textField_->contentVerticalAlignment = pui::kContentVerticalCenter;
    textField_->contentHorizontalAlignment = pui::kContentHorizontalLeft;
    textField_->enablesReturnKeyAutomatically = false;
    textField_->returnKeyType = pui::kReturnKeyDone;
    // The kept copies follow the field, so that a field set later gets the same two values from
    // applySettings.
    textVerticalAlignment_ = pui::kContentVerticalCenter;
    returnKeyType_ = pui::kReturnKeyDone;
    if (observing_) return;
    // Set before registering, so a repeated configuration does not add a second observer and
    // report each change twice.
    observing_ = true;
    // The block holds the widget weakly. A shared pointer kept by the notification centre would
    // keep the widget alive, and its destructor, which removes the observer, would never run.
    std::weak_ptr<QVTextField> weak = std::static_pointer_cast<QVTextField>(shared_from_this());
    platform::NotificationCenter::defaultCenter().addObserver(shared_from_this(), pui::kTextFieldTextDidChangeNotification,
                                                              [weak](const platform::Notification& n) {
                                                                  if (auto self = weak.lock()) self->textDidChange(n);
                                                              });
}

void QVTextField::textDidChange(const platform::Notification& notification) {
    // The notification is not tied to one field when it is observed, so the sender is compared
    // here. The flag stops a loop when the delegate itself changes the text and causes another
    // notification during the call.
    if (reportingChange_ || !textField_ || notification.sender.get() != textField_.get()) return;
    auto m = std::dynamic_pointer_cast<QVTextFieldDelegate>(menu());
    if (!m) return;
    reportingChange_ = true;
    m->textFieldDidChange(*textField_);
    reportingChange_ = false;
}

std::optional<bool> QVTextField::textFieldShouldBeginEditing(pui::TextField& field) {
    // The shared switch comes first, so the delegate is not even asked while it is on.
    if (allDisabled()) return false;
    auto m = menu();
    // A delegate may return no answer, and that counts as yes, just as having no delegate does.
    return m ? m->textFieldShouldBeginEditing(field).value_or(true) : true;
}

bool QVTextField::textFieldDidBeginEditing(pui::TextField& field) {
    if (auto m = menu()) m->textFieldDidBeginEditing(field);
    // Reported as handled whether or not there was a delegate to tell.
    return true;
}

std::optional<bool> QVTextField::textFieldShouldEndEditing(pui::TextField& field) {
    // The shared switch is not asked here: it only stops an edit from beginning, so one already
    // under way when it is turned on can still end.
    auto m = menu();
    return m ? m->textFieldShouldEndEditing(field).value_or(true) : true;
}

bool QVTextField::textFieldDidEndEditing(pui::TextField& field) {
    if (auto m = menu()) m->textFieldDidEndEditing(field);
    return true;
}

std::optional<bool> QVTextField::textFieldShouldChangeCharacters(pui::TextField& field, pui::TextRange range,
                                                                 const std::string& replacement) {
    auto m = menu();
    return m ? m->textFieldShouldChangeCharacters(field, range, replacement).value_or(true) : true;
}

std::optional<bool> QVTextField::textFieldShouldClear(pui::TextField& field) {
    auto m = menu();
    return m ? m->textFieldShouldClear(field).value_or(true) : true;
}

std::optional<bool> QVTextField::textFieldShouldReturn(pui::TextField& field) {
    auto m = menu();
    return m ? m->textFieldShouldReturn(field).value_or(true) : true;
}
