/*
 * Wraps the platform's single-line field and multi-line text view as kit views that can be
 * configured by property name. Each wrapper owns its control and is installed as the control's
 * delegate by create(). Editing callbacks arrive at the wrapper first, which passes them to the
 * kit delegate if there is one and decides the final answer. Those answers differ: a field without
 * a delegate refuses edits, while a text view without one accepts them.
 */
#include "kit/ui/XKTextField.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "platform/ClassInfo.h"

namespace pui = platform::ui;

namespace {
void describeTextField(platform::ClassInfo& i) {
    using F = XKTextField;
    i.addProperty(xk::makeProperty<F, std::string>("text", [](const F& f) { return f.text(); },
                                                   [](F& f, std::string t) { f.setText(t); }));
    i.addProperty(xk::makeProperty<F, platform::Color>("textColor", [](const F& f) { return f.textColor(); },
                                                       [](F& f, platform::Color c) { f.setTextColor(c); }));
    i.addProperty(xk::makeProperty<F, int>("textAlignment", [](const F& f) { return f.textAlignment(); },
                                           [](F& f, int a) { f.setTextAlignment(a); }));
    i.addProperty(xk::makeProperty<F, std::string>("placeholder", [](const F& f) { return f.placeholder(); },
                                                   [](F& f, std::string p) { f.setPlaceholder(p); }));
    i.addProperty(xk::makeProperty<F, int>("autocorrectionType", [](const F& f) { return f.autocorrectionType(); },
                                           [](F& f, int t) { f.setAutocorrectionType(t); }));
    i.addProperty(xk::makeProperty<F, int>("keyboardType", [](const F& f) { return f.keyboardType(); },
                                           [](F& f, int t) { f.setKeyboardType(t); }));
    i.addProperty(xk::makeProperty<F, int>("returnKeyType", [](const F& f) { return f.returnKeyType(); },
                                           [](F& f, int t) { f.setReturnKeyType(t); }));
    // Goes through setFont(), which both keeps the kit font for reading back and applies its
    // platform font to the control.
    i.addProperty(xk::makeProperty<F, std::shared_ptr<XKFont>>("font", [](const F& f) { return f.font(); },
                                                               [](F& f, std::shared_ptr<XKFont> font) { f.setFont(std::move(font)); }));
    i.addProperty(xk::makeProperty<F, std::shared_ptr<XKImageView>>(
        "background", [](const F& f) { return f.background(); },
        [](F& f, std::shared_ptr<XKImageView> b) { f.setBackground(std::move(b)); }));
    // Lets configuration turn an alignment name into its number. A call without arguments is
    // treated as an empty string instead of reading past the list.
    i.addMethod("textAlignmentForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(xkTextAlignmentForString(args.empty() ? std::string() : args[0].stringValue()));
    });
}

void describeTextView(platform::ClassInfo& i) {
    using V = XKTextView;
    i.addProperty(xk::makeProperty<V, std::string>("text", [](const V& v) { return v.text(); },
                                                   [](V& v, std::string t) { v.setText(t); }));
    // Colour and alignment are read from the wrapped view itself, so no second copy in the wrapper
    // can drift from what is displayed.
    i.addProperty(xk::makeProperty<V, platform::Color>("textColor", [](const V& v) { return v.textView()->textColor(); },
                                                       [](V& v, platform::Color c) { v.setTextColor(c); }));
    i.addProperty(xk::makeProperty<V, int>("textAlignment", [](const V& v) { return v.textView()->textAlignment(); },
                                           [](V& v, int a) { v.setTextAlignment(a); }));
    i.addProperty(xk::makeProperty<V, bool>("scrollEnabled", [](const V& v) { return v.scrollEnabled(); },
                                            [](V& v, bool on) { v.setScrollEnabled(on); }));
    i.addProperty(xk::makeProperty<V, std::shared_ptr<XKFont>>("font", [](const V& v) { return v.font(); },
                                                               [](V& v, std::shared_ptr<XKFont> font) { v.setFont(std::move(font)); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKTextField, XKWrapperView, describeTextField)
PLATFORM_CLASS_IMPL_WITH(XKTextView, XKWrapperView, describeTextView)

// --- text field ----------------------------------------------------------------------------------

std::shared_ptr<XKTextField> XKTextField::create(const Rect& frame) {
    auto wrapper = make<XKTextField>(frame);
    // The control's delegate must be a shared_ptr to the wrapper, which is available only after
    // construction. An instance made without this step would get no editing callbacks.
    wrapper->field_->setDelegate(wrapper);
    return wrapper;
}

XKTextField::XKTextField(const Rect& frame) : XKWrapperView(frame), field_(pui::TextField::create(frame)) {
    // The control is transparent, so a background view placed behind it stays visible.
    field_->setBackgroundColor({0, 0, 0, 0});
    field_->adjustsFontSizeToFitWidth = true;
    field_->returnKeyType = pui::kReturnKeyDone;
    setWrappedView(field_);
}

void XKTextField::setFont(std::shared_ptr<XKFont> font) {
    font_ = std::move(font);
    // A null font is stored, but the control goes on using the last one applied.
    if (font_) field_->setFont(font_->UIFont());
}

void XKTextField::setBackground(std::shared_ptr<XKImageView> background) {
    // Only a different view is taken out; setting the same background again just inserts it once
    // more. Passing null removes the old background and leaves none.
    if (background_ && background_ != background) background_->removeFromSuperview();
    background_ = std::move(background);
    // Index 0 puts the image behind the text control, which the constructor has already added.
    if (background_) insertSubview(background_, 0);
}

bool XKTextField::textFieldDidBeginEditing(pui::TextField& field) {
    if (auto d = delegate()) d->textFieldDidBeginEditing(field);
    return true;
}

std::optional<bool> XKTextField::textFieldShouldReturn(pui::TextField& field) {
    // The delegate is told before focus is given up, and its answer is not used: Return ends
    // editing whatever it says.
    if (auto d = delegate()) d->textFieldShouldReturn(field);
    field.resignFirstResponder();
    return true;
}

std::optional<bool> XKTextField::textFieldShouldEndEditing(pui::TextField& field) {
    // Here too the delegate is informed, not asked. One that answers false cannot keep the field
    // in editing, because the wrapper resigns and returns true.
    if (auto d = delegate()) d->textFieldShouldEndEditing(field);
    field.resignFirstResponder();
    return true;
}

std::optional<bool> XKTextField::textFieldShouldChangeCharacters(pui::TextField& field, pui::TextRange range,
                                                                 const std::string& replacement) {
    auto d = delegate();
    // Here the delegate does decide. Without a delegate, or when it gives no answer, the edit is
    // refused, so a field that should accept typing needs a delegate that returns true.
    return d ? d->textFieldShouldChangeCharacters(field, range, replacement).value_or(false) : false;
}

// --- text view -----------------------------------------------------------------------------------

std::shared_ptr<XKTextView> XKTextView::create(const Rect& frame) {
    auto wrapper = make<XKTextView>(frame);
    // Done after construction for the same reason as in the text field: the view needs a
    // shared_ptr to its wrapper.
    wrapper->view_->setDelegate(wrapper);
    return wrapper;
}

XKTextView::XKTextView(const Rect& frame) : XKWrapperView(frame), view_(pui::TextView::create(frame)) {
    view_->setBackgroundColor({0, 0, 0, 0});
    view_->scrollEnabled = true;
    setWrappedView(view_);
}

void XKTextView::setFont(std::shared_ptr<XKFont> font) {
    font_ = std::move(font);
    // As with the text field, null changes the stored font only.
    if (font_) view_->setFont(font_->UIFont());
}

bool XKTextView::textViewDidBeginEditing(pui::TextView& view) {
    auto d = delegate();
    // The text is cleared each time editing begins unless the delegate returns true. A delegate
    // that wants to keep what was entered before must therefore say so, and with no delegate the
    // old text is lost.
    if (!d || !d->textViewDidBeginEditing(view)) view.setText("");
    return true;
}

std::optional<bool> XKTextView::textViewShouldChangeText(pui::TextView& view, pui::TextRange range, const std::string& replacement) {
    auto d = delegate();
    // The default is the reverse of the text field's: with no delegate or no answer the change
    // goes through, so a plain text view can be typed into.
    return d ? d->textViewShouldChangeText(view, range, replacement).value_or(true) : true;
}

bool XKTextView::textViewDidEndEditing(pui::TextView& view) {
    // A notification only; the delegate's result is dropped, as it is for textViewDidChange()
    // below.
    if (auto d = delegate()) d->textViewDidEndEditing(view);
    return true;
}

bool XKTextView::textViewDidChange(pui::TextView& view) {
    if (auto d = delegate()) d->textViewDidChange(view);
    return true;
}
