#pragma once
// Labels whose title comes from a text key: the dynamic label fills the key's numbered
// placeholders with parameters, the marked-up label also turns colour and image tags into text
// and image runs, and the formatted label builds its title from a format and arguments.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/XKLabel.h"
#include "platform/Value.h"

// The key's translation filled with the parameters up to the first missing one (pass a null
// value, not nothing, for an empty one in the middle).
std::string XKLocalizedDynamicString(const std::string& key, std::initializer_list<std::optional<platform::Value>> parameters);

class XKDynamicLabel : public XKLabel {
    PLATFORM_CLASS(XKDynamicLabel)
public:
    static std::shared_ptr<XKDynamicLabel> create() { return make<XKDynamicLabel>(); }
    using XKLabel::XKLabel;

    static std::string localizeDynamicString(const std::string& key, const std::vector<platform::Value>& parameters);

    std::string dynamicTitle;
    void setTitleParameters(const std::vector<platform::Value>& parameters);
    // A missing parameter counts as a null one.
    void setTitleParameter1(const platform::Value& p1) { setTitleParameters({p1}); }
    void setTitleParameter1(const platform::Value& p1, const platform::Value& p2) { setTitleParameters({p1, p2}); }
    void setTitleParameter1(const platform::Value& p1, const platform::Value& p2, const platform::Value& p3) {
        setTitleParameters({p1, p2, p3});
    }
};

class XKMarkedupLabel : public XKDynamicLabel {
    PLATFORM_CLASS(XKMarkedupLabel)
public:
    static std::shared_ptr<XKMarkedupLabel> create() { return make<XKMarkedupLabel>(); }
    using XKDynamicLabel::XKDynamicLabel;

    // "<font color="#RRGGBB">", "</font>" and "<img src="name.png"/>" become runs; a text without
    // tags is a plain title.
    void setTitle(const std::optional<std::string>& title) override;
    using XKLabel::setTitle;
    const std::string& titleWithMarkup() const { return titleWithMarkup_; }

private:
    std::string titleWithMarkup_;
};

class XKFormattedLabel : public XKLabel {
    PLATFORM_CLASS(XKFormattedLabel)
public:
    static std::shared_ptr<XKFormattedLabel> create() { return make<XKFormattedLabel>(); }
    using XKLabel::XKLabel;

    const std::string& titleFormat() const { return titleFormat_; }
    void setTitleFormat(const std::string& format);
    const std::string& localizableTitleFormat() const { return localizableTitleFormat_; }
    void setLocalizableTitleFormat(const std::string& key);
    const std::optional<std::vector<platform::Value>>& titleFormatArgs() const { return titleFormatArgs_; }
    void setTitleFormatArgs(std::optional<std::vector<platform::Value>> args);
    // The localizable format with the arguments, else the plain format with them, else nothing.
    void setTitleFromFormat();

private:
    std::string titleFormat_, localizableTitleFormat_;
    std::optional<std::vector<platform::Value>> titleFormatArgs_;
};
