/*
 * Finds link markup in text with hand-written scanners, writes and reads guild links, and cuts
 * text into plain and link runs for labels. The scanners give byte ranges with captured parts, and
 * most of them are a small reader passed to one shared prefix loop. The splitter hands the text
 * between one kind's matches to the next kind in the list. Two pieces of process-wide state
 * matter: the guild link form, fixed under a mutex at first use, and the list of link kinds, which
 * has to be set before a text can give any runs.
 */
#include "game/session/QVChatLinks.h"

#include <cstdint>
#include <limits>
#include <mutex>

#include "game/data/QVSharedGameProperties.h"
#include "kit/config/XKObject.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Crypto.h"
#include "platform/Encodings.h"
#include "platform/StringUtils.h"

PLATFORM_CLASS_IMPL(QVHyperlinkAction, platform::Object)
PLATFORM_CLASS_IMPL(QVTextRun, XKTextRun)

namespace qvlinks {
namespace {

// Plain ASCII comparisons: unlike the <cctype> functions these depend on no locale and are defined
// for negative chars, which UTF-8 bytes can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next place at or after `from` where `prefix` (lower case) starts, letters in any case.
std::size_t findPrefix(std::string_view t, std::string_view prefix, std::size_t from) {
    if (prefix.empty() || t.size() < prefix.size()) return std::string_view::npos;
    // Adding on the left keeps the unsigned arithmetic from wrapping; a `from` near or past the
    // end just finds nothing.
    for (std::size_t i = from; i + prefix.size() <= t.size(); ++i) {
        if (lower(t[i]) != prefix[0]) continue;
        std::size_t k = 1;
        while (k < prefix.size() && lower(t[i + k]) == prefix[k]) ++k;
        if (k == prefix.size()) return i;
    }
    return std::string_view::npos;
}

// `"` then at least one character other than `"`, then `"`: the end past the closing quote.
std::optional<std::size_t> quoted(std::string_view t, std::size_t at, std::string* group) {
    if (at >= t.size() || t[at] != '"') return std::nullopt;
    const std::size_t close = t.find('"', at + 1);
    // An empty pair of quotes is refused here. For `"ab"` at 0 the closing quote is at 3, the
    // group is `ab` and the result is 4.
    if (close == std::string_view::npos || close == at + 1) return std::nullopt;
    if (group) *group = std::string(t.substr(at + 1, close - at - 1));
    return close + 1;
}

// Gives back `at` unchanged when no digit stands there, which callers test to refuse an empty
// number.
std::size_t digitsEnd(std::string_view t, std::size_t at) {
    while (at < t.size() && isDigit(t[at])) ++at;
    return at;
}

// Collects the matches of a markup that starts with a fixed prefix; `rest` reads what follows the
// prefix and gives the match's end, or nothing.
template <class Rest>
std::vector<QVLinkMatch> prefixed(std::string_view t, std::string_view prefix, Rest rest) {
    std::vector<QVLinkMatch> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = findPrefix(t, prefix, from);
        if (at == std::string_view::npos) break;
        QVLinkMatch m;
        m.begin = at;
        // The readers fill the groups only when they succeed, and each attempt starts with a fresh
        // match, so nothing is left over from a failed one.
        if (auto end = rest(at + prefix.size(), m.groups)) {
            m.end = *end;
            out.push_back(std::move(m));
            // Going on from the end keeps matches from overlapping. The end lies past the
            // non-empty prefix, so the loop advances.
            from = *end;
        } else {
            // A failed prefix is passed by one character only, so a valid link that begins inside
            // the refused text is still found.
            from = at + 1;
        }
    }
    return out;
}

// The key is written once, here: the 26 characters and 6 zero bytes of a 256-bit key.
platform::crypto::Bytes tokenKey() {
    static const char kKeyText[] = "tidy_velvet_harbour_plinth";
    platform::crypto::Bytes key(32, 0);
    // sizeof counts the terminating NUL, so `i + 1` stops before it. Writing and reading tokens
    // both use this key; changing it makes tokens already written unreadable.
    for (std::size_t i = 0; i + 1 < sizeof kKeyText; ++i) key[i] = static_cast<std::uint8_t>(kKeyText[i]);
    return key;
}

// An empty optional means the form is not decided yet; the mutex guards both the decision and
// later reads.
struct GuildLinkForm {
    std::mutex mutex;
    std::optional<bool> encrypted;
};
GuildLinkForm& guildLinkForm() {
    static GuildLinkForm f;
    return f;
}

}  // namespace

// The prefixes carry no colon, so this is wider than the link scanners: "@guildhall" counts too.
bool containsServerLinkMarkup(std::string_view text) {
    for (std::string_view prefix : {"@guild", "@opencrate", "@allied_speedup", "@open_url"})
        if (findPrefix(text, prefix, 0) != std::string_view::npos) return true;
    return false;
}

// Skips leading blanks, takes at most one sign and stops at the first non-digit, so "12ab" gives
// 12 and a text without digits gives 0.
std::int32_t saturatedInt(std::string_view digits) {
    bool negative = false;
    std::size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) ++i;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
    std::int64_t v = 0;
    for (; i < digits.size() && isDigit(digits[i]); ++i) {
        v = v * 10 + (digits[i] - '0');
        // For "5000000000" the last digit lifts v above 4294967296, it is held there, and the
        // result is 2147483647. Because v is cut back after each digit, the 64-bit product cannot
        // overflow however long the text is.
        if (v > std::int64_t{1} << 32) v = std::int64_t{1} << 32;  // stays past either bound
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// For "-12, 34" the first number ends at 3, the comma and one blank are passed, and the match is 0
// to 7.
std::vector<QVLinkMatch> positionMatches(std::string_view t) {
    std::vector<QVLinkMatch> out;
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t p = i;
        if (t[p] == '-') ++p;
        if (p >= n || !isDigit(t[p])) {
            // A minus without a digit after it is passed alone, so "--5,6" matches from its second
            // minus.
            ++i;
            continue;
        }
        const std::size_t q = digitsEnd(t, p);
        // The first number ends at q whichever of its digits a match began at, so a failure here
        // fails for every start up to q.
        if (q < n && t[q] == ',') {
            std::size_t s = q + 1;
            // At most one blank and then one minus may stand between the comma and the second
            // number; "5,  6" with two blanks is no position.
            if (s < n && t[s] == ' ') ++s;
            if (s < n && t[s] == '-') ++s;
            if (s < n && isDigit(t[s])) {
                const std::size_t e = digitsEnd(t, s);
                out.push_back({i, e, {}});
                // The second number is used up by the match: "1,2,3" gives "1,2" and the 3 is left
                // as text.
                i = e;
                continue;
            }
        }
        // At least one digit was read, so q is past i. In "1-2,3" the scan resumes at the minus
        // and finds "-2,3".
        i = q;
    }
    return out;
}

std::vector<QVLinkMatch> plainGuildMatches(std::string_view t) {
    return prefixed(t, "@guild:", [t](std::size_t at, std::vector<std::string>& g) -> std::optional<std::size_t> {
        const std::size_t d = digitsEnd(t, at);
        // The id needs a digit and a colon after it. A text that ends right after that colon is
        // refused by the bounds check in quoted().
        if (d == at || d >= t.size() || t[d] != ':') return std::nullopt;
        std::string name;
        auto end = quoted(t, d + 1, &name);
        if (!end) return std::nullopt;
        g = {std::string(t.substr(at, d - at)), name};
        return end;
    });
}

std::vector<QVLinkMatch> encryptedGuildMatches(std::string_view t) {
    return prefixed(t, "@guild:", [t](std::size_t at, std::vector<std::string>& g) -> std::optional<std::size_t> {
        std::string token;
        // Here a quote must follow the prefix, where the plain form needs a digit, so no markup
        // can match in both forms.
        auto end = quoted(t, at, &token);
        if (!end) return std::nullopt;
        g = {token};
        return end;
    });
}

std::vector<QVLinkMatch> alliedSpeedupMatches(std::string_view t) {
    static constexpr std::string_view kPrefix = "@allied_speedup:";
    const std::size_t first = findPrefix(t, kPrefix, 0);
    if (first == std::string_view::npos) return {};
    // The id is the shortest text, without line breaks, that a `:"quoted"` follows. For every
    // place, the next such `:"` and the next line break are worked out once, from the end.
    const std::size_t base = first, n = t.size() - base;
    // Slot n means "none from here on". It is also a real index: a prefix that ends the text makes
    // the reader start at n.
    std::vector<std::uint32_t> nextQuote(n + 1), nextValid(n + 1), nextBreak(n + 1);
    nextQuote[n] = nextValid[n] = nextBreak[n] = static_cast<std::uint32_t>(n);
    // Filled backwards because each entry copies its right neighbour, and the test for a valid
    // colon needs nextQuote two places further on. With these tables a text full of prefixes costs
    // no rescan per prefix.
    for (std::size_t k = n; k-- > 0;) {
        const char c = t[base + k];
        nextQuote[k] = c == '"' ? static_cast<std::uint32_t>(k) : nextQuote[k + 1];
        nextBreak[k] = c == '\n' || c == '\r' ? static_cast<std::uint32_t>(k) : nextBreak[k + 1];
        bool valid = false;
        if (c == ':' && k + 2 < n && t[base + k + 1] == '"') {
            const std::size_t close = nextQuote[k + 2];
            // Empty quotes do not end the id: in `a:"":"x"` the id runs on to the second pair and
            // is `a:""`.
            valid = close < n && close > k + 2;
        }
        nextValid[k] = valid ? static_cast<std::uint32_t>(k) : nextValid[k + 1];
    }
    auto out = prefixed(t.substr(base), kPrefix, [&](std::size_t at, std::vector<std::string>& g) -> std::optional<std::size_t> {
        const std::size_t k = nextValid[at];
        // A line break before the colon refuses the link, while breaks inside the quoted text are
        // not looked at. The id may be empty, when k equals `at`.
        if (k >= n || k > nextBreak[at]) return std::nullopt;
        const std::size_t close = nextQuote[k + 2];
        g = {std::string(t.substr(base + at, k - at)), std::string(t.substr(base + k + 2, close - k - 2))};
        return close + 1;
    });
    // The scan ran on the text from `base` on; shift the ranges back to positions in the whole
    // text.
    for (auto& m : out) {
        m.begin += base;
        m.end += base;
    }
    return out;
}

std::vector<QVLinkMatch> crateMatches(std::string_view t) {
    return prefixed(t, "@opencrate:", [t](std::size_t at, std::vector<std::string>& g) -> std::optional<std::size_t> {
        const std::size_t d = digitsEnd(t, at);
        if (d == at) return std::nullopt;
        // The number stays text, so a long run of digits cannot overflow here.
        g = {std::string(t.substr(at, d - at))};
        return d;
    });
}

std::vector<QVLinkMatch> openUrlMatches(std::string_view t) {
    return prefixed(t, "@open_url:", [t](std::size_t at, std::vector<std::string>& g) -> std::optional<std::size_t> {
        std::string label, url;
        auto mid = quoted(t, at, &label);
        // The label may end the text, so the bound is tested before the colon is read.
        if (!mid || *mid >= t.size() || t[*mid] != ':') return std::nullopt;
        auto end = quoted(t, *mid + 1, &url);
        if (!end) return std::nullopt;
        g = {label, url};
        return end;
    });
}

std::vector<QVLinkMatch> bracedMatches(std::string_view t) {
    std::vector<QVLinkMatch> out;
    std::size_t i = 0;
    while ((i = t.find('{', i)) != std::string_view::npos) {
        const std::size_t j = t.find_first_of("}\n", i + 1);
        // With neither a closing brace nor a line break left, no later "{" can close either.
        if (j == std::string_view::npos) break;
        // No "{" before this line break closes on this line: go on after it.
        if (t[j] == '\n') {
            i = j + 1;
            continue;
        }
        // The first "{" wins and the braces stay out of the group: "{a{b}" gives "a{b", and "{}"
        // gives an empty group.
        out.push_back({i, j + 1, {std::string(t.substr(i + 1, j - i - 1))}});
        i = j + 1;
    }
    return out;
}

bool guildLinksEncrypted() {
    auto& f = guildLinkForm();
    std::lock_guard lock(f.mutex);
    if (!f.encrypted) {
        auto props = QVSharedGameProperties::sharedInstance();
        // Missing properties count as the plain form, and that answer is kept as well, so the
        // properties have to exist before the first call for their setting to count.
        f.encrypted = props && props->encryptChatHyperlinks;
    }
    return *f.encrypted;
}

void resetGuildLinkFormForTesting() {
    auto& f = guildLinkForm();
    std::lock_guard lock(f.mutex);
    f.encrypted.reset();
}

std::vector<QVLinkMatch> guildMatches(std::string_view text) {
    return guildLinksEncrypted() ? encryptedGuildMatches(text) : plainGuildMatches(text);
}

std::optional<std::string> guildToken(const std::string& guildId, const std::string& guildName) {
    // The reader cuts at the first colon, so the id must not contain one; the name may.
    const std::string plain = guildId + ":" + guildName;
    // The token does not carry the IV, so readGuildToken has to use the same one.
    const platform::crypto::Bytes iv(16, 0);
    auto cipher = platform::crypto::aesCbcEncrypt(tokenKey(), iv, plain);
    if (!cipher) return std::nullopt;
    std::string b64 = platform::base64Encoding(*cipher);
    // Base64 needs no other escape in a link; "+" would read back as a blank.
    std::string out;
    out.reserve(b64.size() + 8);
    for (char c : b64) out += c == '+' ? std::string("%2B") : std::string(1, c);
    return out;
}

std::optional<GuildInfo> readGuildToken(std::string_view token) {
    // Escapes go first: "%2B" has to be "+" again before the base64 test, which knows no "%".
    auto text = platform::percentDecoded(token);
    if (!text || text->empty() || !platform::isBase64(*text)) return std::nullopt;
    const auto cipher = platform::dataWithBase64EncodedString(*text);
    // CBC output comes in whole 16-byte blocks, so another length cannot be a token.
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    const platform::crypto::Bytes iv(16, 0);
    auto plain = platform::crypto::aesCbcDecrypt(tokenKey(), iv, cipher);
    if (!plain) return std::nullopt;
    std::string s(plain->begin(), plain->end());
    if (!platform::isValidUtf8(s)) return std::nullopt;
    const auto colon = s.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // "501:Red:Sun" gives the id "501" and the name "Red:Sun".
    return GuildInfo{s.substr(0, colon), s.substr(colon + 1)};
}

std::string guildLink(const std::string& guildId, const std::string& guildName) {
    if (!guildLinksEncrypted()) return "@guild:" + guildId + ":\"" + guildName + "\"";
    auto token = guildToken(guildId, guildName);
    return token ? "@guild:\"" + *token + "\"" : std::string();
}

std::optional<GuildInfo> readGuildLink(std::string_view text) {
    auto matches = guildMatches(text);
    if (matches.empty()) return std::nullopt;
    const auto& g = matches.front().groups;
    // The encrypted form captures one group, the token; the plain form captures two, id and name.
    if (guildLinksEncrypted()) return g.empty() ? std::nullopt : readGuildToken(g[0]);
    if (g.size() < 2) return std::nullopt;
    return GuildInfo{g[0], g[1]};
}

}  // namespace qvlinks

// --- runs ----------------------------------------------------------------------------------------

void QVHyperlinkAction::runLinkOfRun(const XKFormatRun& run) {
    if (!run.linkInfo.isObject()) return;
    // The cast lets a run carry some other object as its link info; such a run does nothing when
    // tapped.
    if (auto action = std::dynamic_pointer_cast<QVHyperlinkAction>(run.linkInfo.object())) action->execute();
}

namespace {
std::vector<QVHyperlinkActionClass>& classesSlot() {
    static std::vector<QVHyperlinkActionClass> c;
    return c;
}

// Recursion goes one level per link kind, so its depth does not grow with the text. `first` must
// be a valid index. With crates before positions, "go 1,2 @opencrate:7" first gives up the crate;
// "go 1,2 " then goes to the positions and becomes "go ", the link "1,2" and " ".
void split(const std::string& text, const std::vector<QVHyperlinkActionClass>& classes, std::size_t first,
           const std::shared_ptr<XKFormatRunTarget>& target, const XKConfigurationPtr& style,
           std::vector<std::shared_ptr<XKTextRun>>& out) {
    const auto& kind = classes[first];
    const bool last = first + 1 == classes.size();
    auto piece = [&](const std::string& s) {
        if (last)
            out.push_back(XKTextRun::create(s));
        else
            split(s, classes, first + 1, target, style, out);
    };
    const auto matches = kind.matches ? kind.matches(text) : std::vector<QVLinkMatch>{};
    if (matches.empty()) {
        piece(text);
        return;
    }
    // The loop relies on matches that are in order, do not overlap and lie within the text, as the
    // scanners above give them.
    std::size_t p = 0;
    for (const auto& m : matches) {
        if (m.begin > p) piece(text.substr(p, m.begin - p));
        const std::string matched = text.substr(m.begin, m.end - m.begin);
        auto run = style ? initWithConfiguration<XKTextRun>(style) : XKTextRun::create();
        run->setText(kind.formattedTextFromText ? kind.formattedTextFromText(matched) : matched);
        run->target = target;
        // A kind without `make` still gets the link style, but its run carries no action.
        if (kind.make) run->linkInfo = platform::Value(kind.make(matched));
        out.push_back(run);
        p = m.end;
    }
    if (p < text.size()) piece(text.substr(p));
}
}  // namespace

std::vector<std::shared_ptr<XKTextRun>> QVTextRun::createTextRunsFromStringWithFormat(
    const std::optional<std::string>& text, const std::function<std::vector<QVLinkMatch>(std::string_view)>& regex,
    const std::map<std::string, std::string>& replacements, const XKConfigurationPtr& configuration) {
    std::vector<std::shared_ptr<XKTextRun>> out;
    if (!text) return out;
    const std::string& t = *text;
    std::size_t p = 0;
    for (const auto& m : regex ? regex(t) : std::vector<QVLinkMatch>{}) {
        // `regex` may be any function, so matches that overlap an earlier one or leave the text
        // are dropped; substr would throw for a start past the end.
        if (m.begin < p || m.end < m.begin || m.end > t.size()) continue;
        if (m.begin > p) out.push_back(XKTextRun::create(t.substr(p, m.begin - p)));
        const std::string matched = t.substr(m.begin, m.end - m.begin);
        auto run = configuration ? initWithConfiguration<XKTextRun>(configuration) : XKTextRun::create();
        // Replacements are looked up by the whole match, so with bracedMatches the keys include
        // the braces.
        const auto replacement = replacements.find(matched);
        run->setText(replacement != replacements.end() ? replacement->second : matched);
        out.push_back(run);
        p = m.end;
    }
    // An empty text still gives one empty run, unlike a missing text, which gives none.
    if (p < t.size() || out.empty()) out.push_back(XKTextRun::create(t.substr(p)));
    return out;
}

void QVTextRun::setHyperlinkActionClasses(std::vector<QVHyperlinkActionClass> classes) { classesSlot() = std::move(classes); }
const std::vector<QVHyperlinkActionClass>& QVTextRun::hyperlinkActionClasses() { return classesSlot(); }

void QVTextRun::installRunFactory() {
    // The kinds are read when a label asks for runs, so kinds set after the factory is installed
    // count too.
    xkSetHyperlinkRunFactory([](const std::string& text, const std::shared_ptr<XKFormatRunTarget>& target) {
        return QVTextRun::createTextRunsFromString(text, target);
    });
}

std::vector<std::shared_ptr<XKTextRun>> QVTextRun::createTextRunsFromString(const std::string& text,
                                                                           const std::shared_ptr<XKFormatRunTarget>& target) {
    return createTextRunsFromString(text, classesSlot(), target);
}

std::vector<std::shared_ptr<XKTextRun>> QVTextRun::createTextRunsFromString(const std::string& text,
                                                                           const std::vector<QVHyperlinkActionClass>& classes,
                                                                           const std::shared_ptr<XKFormatRunTarget>& target) {
    std::vector<std::shared_ptr<XKTextRun>> out;
    // split() reads its first kind without a check, so an empty list has to stop here.
    if (classes.empty()) return out;
    split(text, classes, 0, target, XKConfiguration::configurationNamed(kHyperlinkConfiguration), out);
    return out;
}
