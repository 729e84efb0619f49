/*
 * Wraps an inner platform text view, which awakeFromConfiguration takes from the configured
 * wrapper or creates when there is none. The inner view is replaced only through setTextView,
 * which detaches the old one and passes the new one to adoptInput. When the widget is the inner
 * view's delegate, editing events arrive at the handlers below, which switch the placeholder and
 * then forward to the weakly held menu. The forwarding goes through menuFor, so a dead menu simply
 * means the default answers.
 */
#include "game/ui/QVTextView.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace pui = platform::ui;

namespace {
void describeTextView(platform::ClassInfo& i) {
    using V = QVTextView;
    i.addProperty(xk::makeProperty<V, std::shared_ptr<pui::TextView>>(
        "textView", [](const V& v) { return v.textView(); }, [](V& v, std::shared_ptr<pui::TextView> t) { v.setTextView(t); }));
    i.addProperty(xk::makeProperty<V, std::shared_ptr<XKLabel>>(
        "placeholderLabel", [](const V& v) { return v.placeholderLabel(); },
        [](V& v, std::shared_ptr<XKLabel> l) { v.setPlaceholderLabel(std::move(l)); }));
    i.addProperty(xk::makeProperty<V, std::string>("placeholder", [](const V& v) { return v.placeholder(); },
                                                   [](V& v, std::string p) { v.setPlaceholder(p); }));
    i.addProperty(xk::makeProperty<V, int>("textAlignment", [](const V& v) { return v.textAlignment(); },
                                           [](V& v, int a) { v.setTextAlignment(a); }));
    // The names stand in the order of the alignment numbers: "right" is at position 2, the value
    // for right. A call without arguments looks up an empty name.
    i.addMethod("textAlignmentForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        const std::string name = args.empty() ? std::string() : args[0].stringValue();
        return platform::Value(qvEnumValueForString(name, {"left", "center", "right", "justified", "natural"}, 0));
    });
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTextView, QVTextEntryWidget, describeTextView)

QVTextView::QVTextView(const Rect& frame) : QVTextEntryWidget(frame) { returnKeyType_ = pui::kReturnKeyDone; }

// Giving the view already held changes nothing, so its delegate and settings stay as they are;
// null just drops the current view.
void QVTextView::setTextView(std::shared_ptr<pui::TextView> view) {
    if (view == textView_) return;
    // The old view may live on elsewhere and would otherwise keep reporting to this widget.
    if (textView_) textView_->setDelegate({});
    textView_ = std::move(view);
    if (!textView_) return;
    adoptInput(textView_);
    // Set after adoptInput, so it overrides whatever that call left in this flag.
    textView_->enablesReturnKeyAutomatically = false;
    // Without a live menu the delegate is left alone here, and setDelegate connects it later.
    // shared_from_this needs the widget to be owned by a shared_ptr already, so this cannot run in
    // a constructor.
    if (delegate_.lock()) textView_->setDelegate(std::static_pointer_cast<QVTextView>(shared_from_this()));
}

// Applies the stored alignment too, so a value set before the inner view existed is not lost.
void QVTextView::applySettings(pui::TextInputView& control) {
    QVTextEntryWidget::applySettings(control);
    control.setTextAlignment(textAlignment_);
}

// The widget shows one placeholder label at a time: a different label or null takes the old one
// out of the view tree, while the same label stays in place.
void QVTextView::setPlaceholderLabel(std::shared_ptr<XKLabel> label) {
    if (placeholderLabel_ && placeholderLabel_ != label) placeholderLabel_->removeFromSuperview();
    placeholderLabel_ = std::move(label);
    if (placeholderLabel_ && placeholderLabel_->superview().get() != this) addSubview(placeholderLabel_);
}

std::string QVTextView::placeholder() const { return placeholderLabel_ ? placeholderLabel_->title() : std::string(); }

// The label's title is the only storage, so text given before there is a label is dropped; set the
// label first.
void QVTextView::setPlaceholder(const std::string& text) {
    if (placeholderLabel_) placeholderLabel_->setTitle(text);
}

void QVTextView::setTextAlignment(int alignment) {
    textAlignment_ = alignment;
    if (textView_) textView_->setTextAlignment(alignment);
}

void QVTextView::setDelegate(std::weak_ptr<pui::TextViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    // The inner view gets the widget, not the menu, so that events pass through the handlers here
    // first.
    if (textView_) textView_->setDelegate(std::static_pointer_cast<QVTextView>(shared_from_this()));
}

void QVTextView::awakeFromConfiguration(const XKConfigurationPtr& configuration) {
    QVTextEntryWidget::awakeFromConfiguration(configuration);
    // The base call above must come first, as the wrapper is read after it. A view set by then is
    // kept; a wrapped view of another type casts to null and leads to a new one below.
    if (!textView_ && wrapperView()) setTextView(std::dynamic_pointer_cast<pui::TextView>(wrapperView()->wrappedView()));
    if (!textView_) setTextView(pui::TextView::create());
}

std::shared_ptr<pui::TextViewDelegate> QVTextView::menuFor(const pui::TextView& view) const {
    if (&view != textView_.get()) return nullptr;
    auto d = delegate_.lock();
    // A widget set as its own menu would forward each event to itself without end. The cast picks
    // the delegate base, so both sides compare the same subobject.
    if (d.get() == static_cast<const pui::TextViewDelegate*>(this)) return nullptr;
    return d;
}

std::optional<bool> QVTextView::textViewShouldBeginEditing(pui::TextView& view) {
    auto m = menuFor(view);
    // The answer is yes both without a menu and when the menu leaves the question open (nullopt);
    // only an explicit false refuses.
    return m ? m->textViewShouldBeginEditing(view).value_or(true) : true;
}

bool QVTextView::textViewDidBeginEditing(pui::TextView& view) {
    if (&view != textView_.get()) return true;
    // Done before the menu hears of the event, so the menu can still change the label's
    // visibility. With text present the label is not touched.
    if (placeholderLabel_ && view.text().empty()) placeholderLabel_->setHidden(true);
    if (auto m = menuFor(view)) m->textViewDidBeginEditing(view);
    return true;
}

std::optional<bool> QVTextView::textViewShouldEndEditing(pui::TextView& view) {
    auto m = menuFor(view);
    return m ? m->textViewShouldEndEditing(view).value_or(true) : true;
}

bool QVTextView::textViewDidEndEditing(pui::TextView& view) {
    if (&view != textView_.get()) return true;
    if (placeholderLabel_ && view.text().empty()) placeholderLabel_->setHidden(false);
    if (auto m = menuFor(view)) m->textViewDidEndEditing(view);
    return true;
}

std::optional<bool> QVTextView::textViewShouldChangeText(pui::TextView& view, pui::TextRange range, const std::string& replacement) {
    auto m = menuFor(view);
    return m ? m->textViewShouldChangeText(view, range, replacement).value_or(true) : true;
}

// The menu's own return value is dropped here, as in the other notifications.
bool QVTextView::textViewDidChange(pui::TextView& view) {
    if (auto m = menuFor(view)) m->textViewDidChange(view);
    return true;
}

bool QVTextView::textViewDidChangeSelection(pui::TextView& view) {
    if (auto m = menuFor(view)) m->textViewDidChangeSelection(view);
    return true;
}
