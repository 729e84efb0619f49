/*
 * Holds the settings of a text input apart from the platform control that shows them, so that they
 * can be given in any order. Setters write the kept value and, when a control exists, the control
 * as well; text alone is kept only until a control takes it. Adopting a control puts it into the
 * wrapper, made on demand, and then applies everything kept so far. The string names of the
 * keyboard and return keys are turned into numbers by their position in a list.
 */
#include "game/ui/QVTextEntryWidget.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKColorExtensions.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

#include <utility>

namespace {
std::string firstArgument(const std::vector<platform::Value>& args) { return args.empty() ? std::string() : args[0].stringValue(); }
}  // namespace

int qvEnumValueForString(std::string_view name, const std::vector<std::string_view>& names, int defaultValue) {
    // The first exact match wins and upper and lower case differ. The index is the result, so the
    // order of a caller's list is its numbering.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return defaultValue;
}

int qvKeyboardTypeForString(std::string_view name) {
    // "Default" is 0 and "URL" is 3; an unknown name also gives 0. Inserting a name in the middle
    // would shift the numbers of all that follow.
    return qvEnumValueForString(name,
                                {"Default", "ASCIICapable", "NumbersAndPunctuation", "URL", "NumberPad", "PhonePad",
                                 "NamePhonePad", "EmailAddress", "Alphabet"},
                                0);
}

int qvReturnKeyTypeForString(std::string_view name) {
    return qvEnumValueForString(
        name, {"Default", "Go", "Google", "Join", "Next", "Route", "Search", "Send", "Yahoo", "Done", "EmergencyCall"}, 0);
}

void qvDescribeTextEntryKeys(platform::ClassInfo& i) {
    using W = QVTextEntryWidget;
    i.addProperty(xk::makeProperty<W, std::shared_ptr<XKWrapperView>>(
        "wrapperView", [](const W& w) { return w.wrapperView(); }, [](W& w, std::shared_ptr<XKWrapperView> v) { w.setWrapperView(v); }));
    i.addProperty(xk::makeProperty<W, std::shared_ptr<XKImage>>(
        "backgroundImage", [](const W& w) { return w.backgroundImage(); },
        [](W& w, std::shared_ptr<XKImage> image) { w.setBackgroundImage(std::move(image)); }));
    i.addProperty(xk::makeProperty<W, std::string>("text", [](const W& w) { return w.text(); },
                                                   [](W& w, std::string t) { w.setText(t); }));
    i.addProperty(xk::makeProperty<W, std::shared_ptr<XKFont>>("font", [](const W& w) { return w.font(); },
                                                               [](W& w, std::shared_ptr<XKFont> f) { w.setFont(std::move(f)); }));
    i.addProperty(xk::makeProperty<W, platform::Color>("fontColor", [](const W& w) { return w.fontColor(); },
                                                       [](W& w, platform::Color c) { w.setFontColor(c); }));
    i.addProperty(xk::makeProperty<W, int>("keyboardType", [](const W& w) { return w.keyboardType(); },
                                           [](W& w, int t) { w.setKeyboardType(t); }));
    i.addProperty(xk::makeProperty<W, int>("returnKeyType", [](const W& w) { return w.returnKeyType(); },
                                           [](W& w, int t) { w.setReturnKeyType(t); }));
    i.addProperty(xk::makeProperty<W, platform::Array>(
        "padding",
        [](const W& w) {
            platform::Array out;
            // The getter hands the padding out as an array of numbers, the form setPadding
            // accepts; before a valid padding is set the array is empty.
            for (float f : w.padding()) out.emplace_back(static_cast<double>(f));
            return out;
        },
        [](W& w, platform::Array p) { w.setPadding(p); }));
    i.addMethod("keyboardTypeForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(qvKeyboardTypeForString(firstArgument(args)));
    });
    i.addMethod("returnKeyTypeForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(qvReturnKeyTypeForString(firstArgument(args)));
    });
}

PLATFORM_CLASS_IMPL_WITH(QVTextEntryWidget, XKImageView, qvDescribeTextEntryKeys)

void QVTextEntryWidget::setWrapperView(std::shared_ptr<XKWrapperView> wrapper) {
    if (wrapper == wrapperView_) return;
    // Taken before the old wrapper goes, so this shared pointer keeps the control alive while it
    // moves from one wrapper to the next.
    auto control = input() ? input()->sharedAs<platform::ui::TextInputView>() : nullptr;
    if (wrapperView_) wrapperView_->removeFromSuperview();
    wrapperView_ = std::move(wrapper);
    if (!wrapperView_) return;
    addSubview(wrapperView_);
    if (control) wrapperView_->setWrappedView(control);
}

XKWrapperView& QVTextEntryWidget::ensureWrapper() {
    if (!wrapperView_) {
        auto wrapper = XKWrapperView::create();
        const Rect b = bounds();
        wrapper->setFrameDirect({0, 0, b.width, b.height});
        // Going through the setter also adds the wrapper as a subview and moves an existing
        // control into it. The pointer returned below is therefore set.
        setWrapperView(wrapper);
    }
    return *wrapperView_;
}

void QVTextEntryWidget::setBackgroundImage(std::shared_ptr<XKImage> image) {
    backgroundImage_ = image;
    setImage(std::move(image));
}

std::string QVTextEntryWidget::text() const { return input() ? input()->text() : pendingText_.value_or(std::string()); }

void QVTextEntryWidget::setText(const std::string& text) {
    if (auto* c = input()) {
        c->setText(text);
    } else {
        // Only the last text given before there is a control counts; applySettings hands it over.
        pendingText_ = text;
    }
}

void QVTextEntryWidget::setFont(std::shared_ptr<XKFont> font) {
    font_ = std::move(font);
    // A null font is kept but not passed on, so a control that already has a font goes on using
    // it.
    if (auto* c = input(); c && font_) c->setFont(font_->UIFont());
}

void QVTextEntryWidget::setFontColor(const platform::Color& color) {
    fontColor_ = color;
    if (auto* c = input()) c->setTextColor(color);
}

int QVTextEntryWidget::keyboardType() const { return input() ? input()->keyboardType : keyboardType_; }

void QVTextEntryWidget::setKeyboardType(int type) {
    // Kept even when a control exists, because applySettings gives this copy to the next control.
    // The getter prefers the control's value, which may have been changed directly.
    keyboardType_ = type;
    if (auto* c = input()) c->keyboardType = type;
}

int QVTextEntryWidget::returnKeyType() const { return input() ? input()->returnKeyType : returnKeyType_; }

void QVTextEntryWidget::setReturnKeyType(int type) {
    returnKeyType_ = type;
    if (auto* c = input()) c->returnKeyType = type;
}

void QVTextEntryWidget::setPadding(const platform::Array& padding) {
    std::vector<float> values;
    for (const auto& v : padding)
        if (v.isNumber()) values.push_back(static_cast<float>(v.doubleValue()));
    // Both counts are needed: the first finds entries that are not numbers, the second finds lists
    // that are too long. Five entries of which four are numbers pass the first test and fail the
    // second. A refused list leaves the earlier padding in place.
    if (values.size() != 4 || padding.size() != 4) {
        platform::logError("%s: padding needs 4 numbers (top, right, bottom, left); ignored", classInfo().name().c_str());
        return;
    }
    padding_ = values;
    const float top = values[0], right = values[1], bottom = values[2], left = values[3];
    XKWrapperView& wrapper = ensureWrapper();
    XKGraphicLocation location = wrapper.location();
    location.offset = {left, top};
    const Rect b = bounds();
    wrapper.setLocation(location);
    // A widget of 200 by 40 with padding (4, 10, 6, 12) gets the offset (12, 4) and a wrapper of
    // 178 by 30. The size comes from the bounds at this moment; a later resize of the widget does
    // not run this again by itself.
    wrapper.setSize({static_cast<float>(b.width - left - right), static_cast<float>(b.height - top - bottom)});
}

void QVTextEntryWidget::adoptInput(const std::shared_ptr<platform::ui::TextInputView>& control) {
    if (!control) return;
    // The control goes into the wrapper before it gets its settings, and ensureWrapper makes that
    // wrapper when the configuration gave none.
    ensureWrapper().setWrappedView(control);
    applySettings(*control);
}

void QVTextEntryWidget::applySettings(platform::ui::TextInputView& control) {
    if (font_) control.setFont(font_->UIFont());
    control.setTextColor(fontColor_);
    control.keyboardType = keyboardType_;
    control.returnKeyType = returnKeyType_;
    // A clear background lets the widget's own picture show through behind the text.
    control.setBackgroundColor({0, 0, 0, 0});
    // The exchange empties the pending text before the control receives it, so it is given once
    // and cannot later overwrite what the player typed when another control is adopted.
    if (pendingText_) control.setText(*std::exchange(pendingText_, std::nullopt));
}
