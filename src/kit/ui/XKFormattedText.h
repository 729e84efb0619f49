#pragma once
// Formatted text: an ordered list of format runs, each adding a piece of a label's attributed
// string. Text runs carry their own font, colour, gradient and underline; image runs hold the room
// of an inline picture; a run with a target is tappable and takes a configuration per state. Runs
// announce changes with "XKFormatRunDidUpdateNotification"; a formatted text passes the runs it
// added on as "XKFormattedTextDidUpdateNotification".
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/config/XKConfiguration.h"
#include "kit/config/XKObject.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/Color.h"
#include "platform/ui/TextLayout.h"

class XKFont;
class XKGradient;
class XKImage;
class XKFormatRun;

inline constexpr const char* kXKFormatRunDidUpdateNotification = "XKFormatRunDidUpdateNotification";
inline constexpr const char* kXKFormattedTextDidUpdateNotification = "XKFormattedTextDidUpdateNotification";
inline constexpr const char* kXKFormatRunNotificationKey = "XKFormatRunNotificationKey";
// Attribute keys shared by labels and runs inside attributed strings.
inline constexpr const char* kXKFormatRunKey = "XKFormatRunKey";
inline constexpr const char* kXKGradientAttributeName = "XKGradientAttributeName";
inline constexpr const char* kXKImageRunAttributeName = "XKImageRunAttributeName";

class XKFormatRunTarget {
public:
    virtual ~XKFormatRunTarget() = default;
    virtual void formatRunWasTapped(XKFormatRun& run) = 0;
};

// Refers to a tappable run without owning it.
struct XKFormatRunRef {
    std::weak_ptr<XKFormatRun> formatRun;
};

// The appended range: location and length in bytes.
struct XKTextRange {
    std::size_t location = 0, length = 0;
    bool operator==(const XKTextRange&) const = default;
};

class XKFormatRun : public XKObject {
    PLATFORM_CLASS(XKFormatRun)
public:
    static std::shared_ptr<XKFormatRun> create() { return platform::makeObject<XKFormatRun>(); }
    XKFormatRun() = default;

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::weak_ptr<XKFormatRunTarget> target;
    bool isTappable() const { return !target.expired(); }
    platform::Value linkInfo;
    unsigned state() const { return state_; }
    // Applies the configuration stored for the state, if any, then posts an update.
    void setState(unsigned state);
    XKConfigurationPtr configurationForState(unsigned state) const;
    // Nothing removes the entry.
    void setConfigurationForState(const XKConfigurationPtr& configuration, unsigned state);
    XKConfigurationPtr selectedConfiguration;
    bool selectable = false;
    bool isSelectable() const { return selectable; }

    void didUpdate();
    void sendActionToTarget();
    void beginTap() { setState(1); }
    void endTap();

    // Appends the run's text (nothing when hidden or empty) with the attributes; returns the range.
    virtual XKTextRange appendToAttributedString(platform::ui::AttributedString& string,
                                                 const platform::ui::TextAttributes* attributes = nullptr, float scale = 1);

protected:
    // The attributes of the appended characters: the given ones, the run key when tappable.
    platform::ui::TextAttributes baseAttributes(const platform::ui::TextAttributes* attributes);
    void setTextWithoutUpdate(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
    bool hidden_ = false;
    unsigned state_ = 0;
    std::map<unsigned, XKConfigurationPtr> stateConfigurations_;
};

class XKTextRun : public XKFormatRun {
    PLATFORM_CLASS(XKTextRun)
public:
    static std::shared_ptr<XKTextRun> create() { return platform::makeObject<XKTextRun>(); }
    static std::shared_ptr<XKTextRun> create(const std::string& text, std::optional<platform::Color> color = std::nullopt);

    const std::shared_ptr<XKFont>& font() const { return font_; }
    void setFont(std::shared_ptr<XKFont> font);
    const std::optional<platform::Color>& fontColor() const { return fontColor_; }
    void setFontColor(std::optional<platform::Color> color);
    std::shared_ptr<XKGradient> gradient;
    int underlineStyle = 0;
    // Sets the text to the key's translation.
    void setLocalizableText(const std::string& key);
    void setLocalizableText(const std::string& key, const std::vector<std::string>& tokens,
                            const std::vector<std::string>& strings);

    XKTextRange appendToAttributedString(platform::ui::AttributedString& string,
                                         const platform::ui::TextAttributes* attributes = nullptr, float scale = 1) override;

private:
    std::shared_ptr<XKFont> font_;
    std::optional<platform::Color> fontColor_;
};

class XKImageRun : public XKFormatRun {
    PLATFORM_CLASS(XKImageRun)
public:
    static std::shared_ptr<XKImageRun> create() { return platform::makeObject<XKImageRun>(); }
    static std::shared_ptr<XKImageRun> create(std::shared_ptr<XKImage> image);
    XKImageRun();
    ~XKImageRun() override;

    const std::shared_ptr<XKImage>& image() const { return image_; }
    void setImage(std::shared_ptr<XKImage> image);
    float scale() const { return scale_; }
    void setScale(float scale);
    float glyphPadding() const { return glyphPadding_; }
    void setGlyphPadding(float padding);
    XKOffset offset{};

    float glyphWidth() const;
    float ascender() const { return 1; }
    float descender() const { return 1; }

    XKTextRange appendToAttributedString(platform::ui::AttributedString& string,
                                         const platform::ui::TextAttributes* attributes = nullptr, float scale = 1) override;

private:
    std::shared_ptr<XKImage> image_;
    float scale_ = 1, glyphPadding_ = 6;
};

class XKFormattedText : public XKObject {
    PLATFORM_CLASS(XKFormattedText)
public:
    static std::shared_ptr<XKFormattedText> create() { return platform::makeObject<XKFormattedText>(); }
    ~XKFormattedText() override;

    const std::vector<std::shared_ptr<XKFormatRun>>& formatRuns() const { return formatRuns_; }
    // Runs given this way are not observed.
    void setFormatRuns(std::vector<std::shared_ptr<XKFormatRun>> runs) { formatRuns_ = std::move(runs); }
    // Appends the run and passes its updates on.
    void addFormatRun(const std::shared_ptr<XKFormatRun>& run);

    platform::ui::AttributedString attributedString(const platform::ui::TextAttributes* attributes = nullptr,
                                                    float scale = 1) const;

private:
    std::vector<std::shared_ptr<XKFormatRun>> formatRuns_;
};
