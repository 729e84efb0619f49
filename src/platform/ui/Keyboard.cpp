/*
 * Raises and lowers a drawn key panel as views gain and lose first responder, and passes SDL text
 * and key events to the responder when it edits text. Showing and hiding follow one pattern: state
 * changes first, then the will notification, the slide, and the did notification from the
 * animation's completion. The completions look at visible_ again, because the opposite call may
 * have come during the slide. The pasteboard and the list of classes that keep the keyboard up are
 * shared by the whole process.
 */
#include "platform/ui/Keyboard.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
std::string& processPasteboard() {
    static std::string text;
    return text;
}
bool sdlVideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The panel drawn as a phone's keyboard: three rows of letter keys and a row with the space bar
// and the return key, so that a player sees what rose. The keys are laid out anew for the
// panel's width; an accessory bar along the top pushes them down.
class KeyboardPanel : public View {
public:
    explicit KeyboardPanel(const Rect& frame = {}) : View(frame) {
        setBackgroundColor({0.2, 0.2, 0.22, 1});
        setUserInteractionEnabled(true);
        const char* const rows[3][10] = {{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
                                         {"A", "S", "D", "F", "G", "H", "J", "K", "L", nullptr},
                                         {"\xe2\x87\xa7", "Z", "X", "C", "V", "B", "N", "M", "\xe2\x8c\xab", nullptr}};
        for (const auto& row : rows) {
            keyRows_.emplace_back();
            // The null entries pad the shorter rows to ten columns and make no key.
            for (const char* title : row)
                if (title) keyRows_.back().push_back(key(title));
        }
        keyRows_.push_back({key("123"), key(" "), key("return")});
    }

    void layoutSubviews() override {
        const Rect b = bounds();
        double top = 0;
        // Whatever is not a key counts as the bar; without one, top stays 0 and the keys use the
        // full height.
        for (const auto& child : subviews())
            if (!isKey(*child)) top = std::max(top, child->frame().y + child->frame().height);  // the accessory bar
        // At 480 by 162 without a bar the gap is 4 (480 / 160 is only 3) and a row takes (162 - 4)
        // / 4 = 39.5, so keys are 35.5 high.
        const double gap = std::max(4.0, b.width / 160), rowHeight = (b.height - top - gap) / 4;
        // At width 480 this is 47.6, so a letter key is 43.6 wide.
        const double unit = (b.width - gap) / 10;  // one letter key with its gap
        for (std::size_t r = 0; r < keyRows_.size(); ++r) {
            const auto& row = keyRows_[r];
            const double y = top + gap + r * rowHeight;
            if (r < 3) {
                // Centres the row: at width 480 ten keys start at 4, nine at 27.8.
                const double x0 = (b.width - unit * row.size()) / 2 + gap / 2;
                for (std::size_t k = 0; k < row.size(); ++k) row[k]->setFrame({x0 + k * unit, y, unit - gap, rowHeight - gap});
            } else {
                // "123", the space bar over the middle, "return".
                row[0]->setFrame({gap, y, unit * 1.5 - gap, rowHeight - gap});
                row[1]->setFrame({gap + unit * 2, y, unit * 6 - gap, rowHeight - gap});
                row[2]->setFrame({b.width - unit * 2, y, unit * 2 - gap, rowHeight - gap});
            }
            for (const auto& k : row) {
                // The cast relies on key() giving each key a label as its first subview.
                auto label = std::static_pointer_cast<Label>(k->subviews().front());
                label->setFrame(k->bounds());
                // The text is 45% of the key's height, held between 10 and 28 points: a 35.5 high
                // key gets about 16.
                label->setFont(Font::systemFont(std::max(10.0, std::min(k->bounds().height * 0.45, 28.0))));
            }
        }
    }

private:
    std::shared_ptr<View> key(const std::string& title) {
        auto k = View::create();
        k->setBackgroundColor({0.45, 0.45, 0.48, 1});
        k->setCornerRadius(5);
        // The keys take no touches; the panel behind them has interaction on and swallows them.
        k->setUserInteractionEnabled(false);
        auto label = Label::create();
        label->setText(title);
        label->setTextColor({1, 1, 1, 1});
        label->setTextAlignment(TextAlignment::Center);
        k->addSubview(label);
        addSubview(k);
        keys_.push_back(k.get());
        return k;
    }
    bool isKey(const View& v) const { return std::find(keys_.begin(), keys_.end(), &v) != keys_.end(); }

    std::vector<std::vector<std::shared_ptr<View>>> keyRows_;
    // Bare pointers used only to tell keys from other subviews; keyRows_ owns the keys, so they
    // stay valid as long as the panel.
    std::vector<const View*> keys_;
};
}  // namespace

Keyboard& Keyboard::shared() {
    // Never destroyed: its panel is a view, and views must not die after the main loop at exit.
    static Keyboard* keyboard = new Keyboard;
    return *keyboard;
}

Rect Keyboard::frameForCurrentDevice() {
    const Device device = Device::current();
    // The interface is landscape whichever way the profile states the screen.
    const Size screen = device.screenSize();
    // The longer side is taken as the width: a 320 by 480 phone gives a frame at y 158, 480 wide
    // and 162 high.
    const double width = std::max(screen.width, screen.height), windowHeight = std::min(screen.width, screen.height);
    const double height = device.kind() == DeviceKind::Tablet ? 352 : 162;
    return {0, windowHeight - height, width, height};
}

const std::shared_ptr<View>& Keyboard::panel() {
    if (!panel_) panel_ = std::make_shared<KeyboardPanel>();
    return panel_;
}

void Keyboard::post(const char* name) const {
    const Rect f = frameForCurrentDevice();
    Dictionary frame{{"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}};
    Dictionary info{{kKeyboardFrameEndUserInfoKey, Value(std::move(frame))},
                    {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                    {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve}};
    NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

void Keyboard::setTextInput(bool on) {
    if (textInput_ == on) return;
    // Recorded even when SDL's video is down, so isTextInputActive() works without a window.
    textInput_ = on;
    if (!sdlVideoUp()) return;
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

std::string Keyboard::pasteboardText() {
    // An empty desktop clipboard also falls through to the process's own text.
    if (sdlVideoUp() && SDL_HasClipboardText()) {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        // SDL hands over a buffer that the caller must free with SDL_free, hence the copy before
        // it.
        SDL_free(text);
        return copy;
    }
    return processPasteboard();
}

void Keyboard::setPasteboardText(const std::string& text) {
    if (sdlVideoUp()) SDL_SetClipboardText(text.c_str());
    // Stored even when the desktop clipboard took the text, so a paste still finds it once the
    // video is down.
    processPasteboard() = text;
}

bool Keyboard::handleEvent(const SDL_Event& event) {
    auto input = std::dynamic_pointer_cast<TextInputView>(firstResponder());
    // A first responder that does not edit text leaves the event to the caller.
    if (!input || !visible_) return false;
    switch (event.type) {
        case SDL_TEXTINPUT:
            input->insertText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            input->setMarkedText(event.edit.text);
            return true;
        case SDL_KEYDOWN: {
            const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            EditingKey key;
            switch (event.key.keysym.sym) {
                case SDLK_BACKSPACE: key = EditingKey::Backspace; break;
                case SDLK_DELETE: key = EditingKey::Delete; break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: key = EditingKey::Return; break;
                case SDLK_LEFT: key = EditingKey::Left; break;
                case SDLK_RIGHT: key = EditingKey::Right; break;
                case SDLK_UP: key = EditingKey::Up; break;
                case SDLK_DOWN: key = EditingKey::Down; break;
                case SDLK_HOME: key = EditingKey::Home; break;
                case SDLK_END: key = EditingKey::End; break;
                case SDLK_v:
                    // A plain V is not taken as a key, since its letter arrives as SDL_TEXTINPUT.
                    if (!ctrl) return false;
                    key = EditingKey::Paste;
                    break;
                default: return false;
            }
            input->handleKey(key, shift);
            return true;
        }
        default:
            return false;
    }
}

void Keyboard::showAccessoryOf(const std::shared_ptr<View>& responder) {
    auto input = std::dynamic_pointer_cast<TextInputView>(responder);
    auto next = input ? input->inputAccessoryView : nullptr;
    // A bar shared by the old and new responder stays attached; only a different one is removed.
    if (auto last = accessory_.lock(); last && last != next) last->removeFromSuperview();
    accessory_ = next;
    panel()->setNeedsLayout();  // the keys sit below the bar
    if (!next) return;
    const Rect f = next->frame();
    // Only the position is reset; the bar keeps its size. A bar 44 high on a 162 high panel leaves
    // the key rows (162 - 44 - 4) / 4 = 28.5 each.
    next->setFrame({0, 0, f.width, f.height});
    panel()->addSubview(next);
}

void Keyboard::becomeFirstResponder(const std::shared_ptr<View>& responder) {
    if (!responder) return;
    responder_ = responder;
    setTextInput(true);
    showAccessoryOf(responder);
    // Moving from one responder to another swaps the target and the bar but neither slides the
    // panel nor posts again.
    if (visible_) return;
    visible_ = true;
    const Rect f = frameForCurrentDevice();
    auto p = panel();
    // Starts just under its final place, at y 320 in a 320 high window, so the animation slides it
    // up.
    p->setFrame({f.x, f.y + f.height, f.width, f.height});
    if (auto window = Window::keyWindow()) window->addSubview(p);
    post(kKeyboardWillShowNotification);
    Animator::shared().animate(kAnimationDuration, 0, kAnimationCurveEaseInOut, [&] { p->setFrame(f); },
                               [this](bool) {
                                   // If the keyboard was resigned during the rise, did-show must
                                   // not follow will-hide.
                                   if (visible_) post(kKeyboardDidShowNotification);
                               });
}

void Keyboard::resignFirstResponder(const View* responder) {
    if (!visible_) return;
    // A live responder other than the one named keeps the keyboard up, so a late resign from the
    // previous view does not close it for the next.
    auto current = responder_.lock();
    // A responder that is gone can no longer keep the keyboard up.
    if (responder && current && current.get() != responder) return;
    responder_.reset();
    // Cleared before will-hide is posted, so observers asking isVisible() already get false, as
    // does the completion of a rise still running.
    visible_ = false;
    setTextInput(false);
    showAccessoryOf(nullptr);
    const Rect f = frameForCurrentDevice();
    auto p = panel();
    post(kKeyboardWillHideNotification);
    Animator::shared().animate(kAnimationDuration, 0, kAnimationCurveEaseInOut,
                               [&] { p->setFrame({f.x, f.y + f.height, f.width, f.height}); },
                               [this, p](bool) {
                                   if (visible_) return;  // shown again meanwhile
                                   p->removeFromSuperview();
                                   post(kKeyboardDidHideNotification);
                               });
}

namespace {
// Classes are held by address, so a ClassInfo passed in has to outlive every later touch check.
std::vector<const ClassInfo*>& classesKeepingItUp() {
    static std::vector<const ClassInfo*> classes;
    return classes;
}
}  // namespace

void Keyboard::keepUpForTouchesOn(const ClassInfo& viewClass) {
    auto& classes = classesKeepingItUp();
    if (std::find(classes.begin(), classes.end(), &viewClass) == classes.end()) classes.push_back(&viewClass);
}

bool Keyboard::keepsUpForTouchOn(const View* touched) {
    // Walks up through the superviews, so a touch on a child of an accepted view, such as a label
    // on a key, counts too.
    for (const View* v = touched; v; v = v->superview().get()) {
        // Reads the member instead of calling panel(), which would build the panel just to compare
        // it; while it is null no view matches.
        if (v == shared().panel_.get() || dynamic_cast<const TextInputView*>(v)) return true;
        for (const ClassInfo* c : classesKeepingItUp())
            if (v->isKindOf(*c)) return true;
    }
    return false;
}

void Keyboard::reset() {
    showAccessoryOf(nullptr);
    responder_.reset();
    visible_ = false;
    setTextInput(false);
    // Only the process's own text is emptied; the desktop clipboard and the registered classes
    // stay as they are.
    processPasteboard().clear();
    if (panel_) panel_->removeFromSuperview();
}

}  // namespace platform::ui
