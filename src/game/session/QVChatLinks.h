#pragma once
// Link markup in chat and other labels: the link kinds and their markup, the splitter that turns a
// text into plain and link runs, and the guild link in its plain and encrypted forms.
//
// The texts come from other players, so markup is found by scanners that look at each character a
// bounded number of times (leftmost matches, as the markup's patterns would give them, letters in
// any case); nothing recurses per character.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/Object.h"

struct QVLinkMatch {
    std::size_t begin = 0, end = 0;
    std::vector<std::string> groups;  // the captured parts, in order
};

// Every match of one markup, left to right, without overlaps.
namespace qvlinks {
std::vector<QVLinkMatch> positionMatches(std::string_view text);       // -12, 34 / 5,6
std::vector<QVLinkMatch> plainGuildMatches(std::string_view text);     // @guild:501:"Wolves"
std::vector<QVLinkMatch> encryptedGuildMatches(std::string_view text); // @guild:"<token>"
std::vector<QVLinkMatch> alliedSpeedupMatches(std::string_view text);  // @allied_speedup:<id>:"text"
std::vector<QVLinkMatch> crateMatches(std::string_view text);          // @opencrate:103
std::vector<QVLinkMatch> openUrlMatches(std::string_view text);        // @open_url:"label":"address"
// "{...}" within one line, closed by the first "}" (placeholders of a store's subtitle).
std::vector<QVLinkMatch> bracedMatches(std::string_view text);

// Whether the guild links of this process are the encrypted form: decided on first use by the
// shared property, then fixed. Tests reset it.
bool guildLinksEncrypted();
void resetGuildLinkFormForTesting();
std::vector<QVLinkMatch> guildMatches(std::string_view text);

// The guild token: "id:name" in UTF-8 under AES-256-CBC (zero IV, PKCS#7), base64 on one line,
// "+" escaped. None when the encryption fails.
std::optional<std::string> guildToken(const std::string& guildId, const std::string& guildName);
struct GuildInfo {
    std::string guildId, guildName;
};
// The id and name a token carries; none for bad escapes, base64, length, padding, UTF-8 or no ":".
std::optional<GuildInfo> readGuildToken(std::string_view token);
// The guild link as this process writes it; "" when the encryption fails.
std::string guildLink(const std::string& guildId, const std::string& guildName);
// A guild link read back in this process's form (first match only).
std::optional<GuildInfo> readGuildLink(std::string_view text);

// Whether the text holds the start of a server link's markup ("@guild", "@opencrate",
// "@allied_speedup", "@open_url"), letters in any case: players may not write those links.
bool containsServerLinkMarkup(std::string_view text);

// Digits of a link read as a whole number, saturating at the 32-bit bounds.
std::int32_t saturatedInt(std::string_view digits);
}  // namespace qvlinks

// A link of a run: the text its markup matched; execute() does what the link does.
class QVHyperlinkAction : public platform::Object {
    PLATFORM_CLASS(QVHyperlinkAction)
public:
    QVHyperlinkAction() = default;
    explicit QVHyperlinkAction(std::string text) : hyperlinkText(std::move(text)) {}
    std::string hyperlinkText;
    virtual void execute() {}

    // Runs the run's link, when it carries one; what every tap target does.
    static void runLinkOfRun(const XKFormatRun& run);
};

// One kind of link as the splitter uses it.
struct QVHyperlinkActionClass {
    std::string name;
    std::function<std::vector<QVLinkMatch>(std::string_view)> matches;
    std::function<std::string(const std::string& matched)> formattedTextFromText;
    std::function<std::shared_ptr<QVHyperlinkAction>(const std::string& matched)> make;
};

class QVTextRun : public XKTextRun {
    PLATFORM_CLASS(QVTextRun)
public:
    static constexpr const char* kHyperlinkConfiguration = "Quenmark Hyperlink Text Run";
    // The process-wide link kinds, in priority order; the game sets them when it is made.
    static void setHyperlinkActionClasses(std::vector<QVHyperlinkActionClass> classes);
    static const std::vector<QVHyperlinkActionClass>& hyperlinkActionClasses();
    // Installs the splitter as the labels' hyperlink run factory.
    static void installRunFactory();

    static std::vector<std::shared_ptr<XKTextRun>> createTextRunsFromString(const std::string& text,
                                                                            const std::shared_ptr<XKFormatRunTarget>& target);
    // Each kind claims its matches first; later kinds only see the text between them. No kinds:
    // no runs.
    static std::vector<std::shared_ptr<XKTextRun>> createTextRunsFromString(const std::string& text,
                                                                            const std::vector<QVHyperlinkActionClass>& classes,
                                                                            const std::shared_ptr<XKFormatRunTarget>& target);
    // Styles the parts of a text that `regex` matches: each becomes a run of `configuration` showing
    // its replacement (or itself when it has none); the rest plain runs. No text: no runs.
    static std::vector<std::shared_ptr<XKTextRun>> createTextRunsFromStringWithFormat(
        const std::optional<std::string>& text, const std::function<std::vector<QVLinkMatch>(std::string_view)>& regex,
        const std::map<std::string, std::string>& replacements, const XKConfigurationPtr& configuration);
};
