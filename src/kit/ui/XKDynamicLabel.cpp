/*
 * Turns text keys, formats and tagged text into label titles. The dynamic and formatted labels get
 * their text filled by the kit's string functions and hand the result to setTitle. The marked-up
 * label splits its title at the tags and appends text and image runs in reading order. The
 * formatted label works out its title again after each change of format or arguments, while the
 * dynamic label waits for setTitleParameters.
 */
#include "kit/ui/XKDynamicLabel.h"

#include <regex>

#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKImage.h"
#include "platform/ClassInfo.h"
#include "platform/Color.h"

namespace {
void describeDynamic(platform::ClassInfo& i) { XK_PROPERTY(i, XKDynamicLabel, dynamicTitle); }
void describeMarkedup(platform::ClassInfo&) {}
void describeFormatted(platform::ClassInfo& i) {
    using L = XKFormattedLabel;
    i.addProperty(xk::makeProperty<L, std::string>("titleFormat", [](const L& l) { return l.titleFormat(); },
                                                   [](L& l, std::string f) { l.setTitleFormat(f); }));
    i.addProperty(xk::makeProperty<L, std::string>("localizableTitleFormat", [](const L& l) { return l.localizableTitleFormat(); },
                                                   [](L& l, std::string f) { l.setLocalizableTitleFormat(f); }));
    // An unset argument list reads as an empty array. Writing an array, even an empty one, makes
    // the list set, and setTitleFromFormat then fills the format.
    i.addProperty(xk::makeProperty<L, platform::Array>(
        "titleFormatArgs", [](const L& l) { return l.titleFormatArgs().value_or(platform::Array{}); },
        [](L& l, platform::Array a) { l.setTitleFormatArgs(std::move(a)); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKDynamicLabel, XKLabel, describeDynamic)
PLATFORM_CLASS_IMPL_WITH(XKMarkedupLabel, XKDynamicLabel, describeMarkedup)
PLATFORM_CLASS_IMPL_WITH(XKFormattedLabel, XKLabel, describeFormatted)

std::string XKLocalizedDynamicString(const std::string& key, std::initializer_list<std::optional<platform::Value>> parameters) {
    std::vector<platform::Value> values;
    for (const auto& p : parameters) {
        // The first missing parameter ends the list, so that later values cannot slide into an
        // earlier placeholder: of (a, nothing, b) just a is passed on.
        if (!p) break;
        values.push_back(*p);
    }
    return kit::localizeDynamicString(key, values);
}

std::string XKDynamicLabel::localizeDynamicString(const std::string& key, const std::vector<platform::Value>& parameters) {
    return kit::localizeDynamicString(key, parameters);
}

// dynamicTitle must be set first. Changing it later leaves the shown title alone until parameters
// are given again.
void XKDynamicLabel::setTitleParameters(const std::vector<platform::Value>& parameters) {
    setTitle(localizeDynamicString(dynamicTitle, parameters));
}

void XKMarkedupLabel::setTitle(const std::optional<std::string>& title) {
    if (!title) {
        // Forgetting the old text lets the same tagged text, set again after a null title, get
        // past the equality check below.
        titleWithMarkup_.clear();
        XKLabel::setTitle(std::nullopt);
        return;
    }
    if (*title == titleWithMarkup_) return;
    titleWithMarkup_ = *title;
    // Group 1 is the kind of tag and group 3 its bare value, without the # or the .png: #FF0000
    // gives FF0000 and coin.png gives coin.
    static const std::regex tag(R"re(<(font color|img src|/font)(="#?([a-zA-Z0-9_]*)(\.png)?")?/?>)re");
    const std::string& m = titleWithMarkup_;
    std::vector<std::smatch> matches;
    for (auto it = std::sregex_iterator(m.begin(), m.end(), tag); it != std::sregex_iterator(); ++it) matches.push_back(*it);
    if (matches.empty()) {
        removeFormatRuns();
        XKLabel::setTitle(std::optional<std::string>(m));
        return;
    }
    // The base class is named explicitly because a plain setTitle would come back into this
    // override, overwrite titleWithMarkup_ and invalidate the matches, which point into that
    // string.
    XKLabel::setTitle(std::optional<std::string>(std::string()));
    removeFormatRuns();
    // With n tags there are n + 1 pieces of text, some perhaps empty. Piece k runs from the end of
    // tag k - 1 to the start of tag k, and that earlier tag is handled before the piece is added.
    // One image tag between two words thus gives a text run, an image run and a text run.
    for (std::size_t k = 0; k <= matches.size(); ++k) {
        const std::size_t start = k == 0 ? 0 : static_cast<std::size_t>(matches[k - 1].position(0) + matches[k - 1].length(0));
        const std::size_t end = k < matches.size() ? static_cast<std::size_t>(matches[k].position(0)) : m.size();
        std::optional<platform::Color> colour;
        if (k > 0) {
            const std::string kind = matches[k - 1][1].str(), value = matches[k - 1][3].str();
            if (kind == "font color") {
                colour = platform::colorWithHexString(value);
            } else if (kind == "/font") {
                colour = fontColor();
            } else if (!value.empty()) {
                // An image tag without a name adds no picture; the text after it still shows.
                addFormatRun(XKImageRun::create(XKImage::createInstanceWithString(value)));
            }
        }
        addFormatRun(XKTextRun::create(m.substr(start, end - start), colour));
    }
}

void XKFormattedLabel::setTitleFormat(const std::string& format) {
    titleFormat_ = format;
    setTitleFromFormat();
}

void XKFormattedLabel::setLocalizableTitleFormat(const std::string& key) {
    localizableTitleFormat_ = key;
    setTitleFromFormat();
}

void XKFormattedLabel::setTitleFormatArgs(std::optional<std::vector<platform::Value>> args) {
    titleFormatArgs_ = std::move(args);
    setTitleFromFormat();
}

// Without arguments the title stays as it is, so format and arguments may be set in either order.
// Removing the arguments or emptying both formats leaves the last title standing.
void XKFormattedLabel::setTitleFromFormat() {
    if (!titleFormatArgs_) return;
    if (!localizableTitleFormat_.empty()) setTitle(kit::localizeDynamicString(localizableTitleFormat_, *titleFormatArgs_));
    else if (!titleFormat_.empty()) setTitle(kit::fillPlaceholders(titleFormat_, *titleFormatArgs_));
}
