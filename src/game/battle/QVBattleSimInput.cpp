/*
 * Turns a JSON text into the inputs of a battle simulation and builds the battle from them. The
 * parser first makes a tree of nodes that keep numbers as text; the field readers then convert
 * each member to the type its destination needs, carrying a path such as
 * "report.attacker.units[0]" for messages. Any refusal, in syntax or in content, is thrown as one
 * internal type and turned into an empty result at the entry point, so a caller gets a complete
 * input or none. Building the battle is a separate step that relies on a successful read.
 */
#include "game/battle/QVBattleSimInput.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <set>
#include <vector>

#include "game/battle/QVBattle.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUnit.h"

namespace {

// A JSON value that keeps each number's text, so that every field converts it exactly as its
// type says (an integer token, a correctly rounded double) and "-0" keeps its sign.
struct Node {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    bool integerToken = false;  // no fraction, no exponent
    std::string text;           // a number's token or a string's contents
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> members;

    // The last member of that name (a repeated name replaces the earlier one).
    const Node* find(std::string_view name) const {
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (it->first == name) return &it->second;
        return nullptr;
    }
};

// Thrown by the parser and the field readers alike, and caught in read(), which hands the reason
// to the caller.
struct Refused {
    std::string reason;
};

// A recursive descent parser with a single cursor, `pos_`, which moves forward only. It views the
// text without owning it, while the nodes it returns hold their own copies and may outlive both.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Node document() {
        Node n = value(0);
        skipSpace();
        // The whole text must be one value; trailing white space is fine, but "{} {}" is refused.
        if (pos_ != s_.size()) fail("text after the JSON value");
        return n;
    }

private:
    // Bounds the recursion, and with it the stack use, on nested input. The root has depth 0, so a
    // value at depth 200 is still read and one at 201 is refused.
    static constexpr int kMaxDepth = 200;

    [[noreturn]] void fail(const std::string& what) const {
        throw Refused{"invalid JSON at byte " + std::to_string(pos_) + ": " + what};
    }
    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    // Skips white space before looking, and leaves it skipped even when the character doesn't
    // match. The cursor passes `c` only on a match.
    bool take(char c) {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    bool word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    Node value(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        skipSpace();
        if (pos_ >= s_.size()) fail("unexpected end");
        Node n;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            n.kind = Node::Object;
            if (take('}')) return n;
            // After a comma the loop demands another member name, so a trailing comma as in
            // {"a":1,} is refused.
            do {
                skipSpace();
                if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a member name");
                std::string name = string();
                expect(':');
                n.members.emplace_back(std::move(name), value(depth + 1));
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            n.kind = Node::Array;
            if (take(']')) return n;
            // A trailing comma is refused here too: the "]" after it reaches number(), which finds
            // no digit.
            do n.items.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            n.kind = Node::String;
            n.text = string();
        } else if (word("true")) {
            n.kind = Node::Bool;
            n.boolean = true;
        } else if (word("false")) {
            n.kind = Node::Bool;
        } else if (word("null")) {
            n.kind = Node::Null;
        } else {
            // Whatever starts no other kind of value is tried as a number, so stray characters end
            // up as "expected a value".
            number(n);
        }
        return n;
    }

    // Checks the JSON number grammar and stores the token without converting it; the range is left
    // to the field readers.
    void number(Node& n) {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        // A leading zero stands alone: for "012" the token is "0", and the "12" left behind is
        // refused by the caller's next check.
        if (pos_ < s_.size() && s_[pos_] == '0') ++pos_;
        else if (digits() == 0) fail("expected a value");
        // Judged by spelling, not by value: 1.0 and 1e3 lose the mark although both are whole
        // numbers, so readInt() refuses them.
        n.integerToken = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) fail("expected digits after '.'");
            n.integerToken = false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("expected an exponent");
            n.integerToken = false;
        }
        n.kind = Node::Number;
        n.text = std::string(s_.substr(start, pos_ - start));
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop can index without a test of its own.
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            // Each digit shifts the earlier ones up four bits: "00e9" goes 0, 0, 0xe, 0xe9.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }

    // Appends one code point as one to four bytes, six bits in each continuation byte: 0xe9
    // becomes 0xc3 0xa9. The caller has already joined or refused surrogates, so none arrives
    // here.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    // The cursor must stand on the opening quote; on return it is just past the closing one.
    std::string string() {
        ++pos_;  // the opening quote
        std::string out;
        while (true) {
            if (pos_ >= s_.size()) fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes from 0x80 up would be negative there,
            // and non-ASCII text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated string");
            switch (const char e = s_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xd800 && cp < 0xdc00) {
                        if (!word("\\u")) fail("lone surrogate");
                        const unsigned low = hex4();
                        if (low < 0xdc00 || low > 0xdfff) fail("lone surrogate");
                        // Each half carries ten bits above 0x10000: for d83d de00 that is 0x10000
                        // + 0xf400 + 0x200 = 0x1f600.
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                        fail("lone surrogate");
                    }
                    utf8(out, cp);
                    break;
                }
                default: fail(std::string("bad escape \\") + e);
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// Field readers: an absent member reads 0, NO, 0.0 or no text.
[[noreturn]] void refuse(const std::string& where, const std::string& what) { throw Refused{where + ": " + what}; }

// Booleans count as 1 and 0. An explicit null is refused, unlike an absent member, which reads 0.
std::int32_t readInt(const Node* n, const std::string& where) {
    if (!n) return 0;
    if (n->kind == Node::Bool) return n->boolean ? 1 : 0;
    if (n->kind != Node::Number) refuse(where, "an integer is due");
    if (!n->integerToken) refuse(where, "an integer is due, not " + n->text);
    // strtoll reports overflow through errno but doesn't clear it on success, so an old ERANGE
    // would make a good number look out of range.
    errno = 0;
    const long long v = std::strtoll(n->text.c_str(), nullptr, 10);
    // Two limits are at work: 2147483648 fits a long long and fails the comparison, while a token
    // too long even for that is caught by ERANGE.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) refuse(where, n->text + " is outside the signed 32-bit range");
    return static_cast<std::int32_t>(v);
}

// Takes integer and fractional tokens alike, but refuses booleans and null.
double readDouble(const Node* n, const std::string& where) {
    if (!n) return 0.0;
    if (n->kind != Node::Number) refuse(where, "a number is due");
    // Correctly rounded (to infinity beyond the largest double), whatever the process's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(n->text.c_str(), nullptr, c);
}

// Rounds twice, to double and then to float, which in rare cases differs from rounding the text
// straight to float.
float readFloat(const Node* n, const std::string& where) { return static_cast<float>(readDouble(n, where)); }

bool readBool(const Node* n, const std::string& where) {
    if (!n) return false;
    if (n->kind == Node::Bool) return n->boolean;
    if (n->kind != Node::Number || !n->integerToken) refuse(where, "true, false or an integer is due");
    // Any nonzero digit means true, so "0" and "-0" are false and "-5" is true. Looking at the
    // text instead of converting it leaves no range to overflow.
    return n->text.find_first_of("123456789") != std::string::npos;
}

// Text; null reads as none.
std::optional<std::string> readText(const Node* n, const std::string& where) {
    if (!n || n->kind == Node::Null) return std::nullopt;
    if (n->kind != Node::String) refuse(where, "a string is due");
    return n->text;
}

// Folds null and absent into one null pointer, so callers test once; any other kind is refused.
const Node* objectOrNull(const Node* n, const std::string& where) {
    if (!n || n->kind == Node::Null) return nullptr;
    if (n->kind != Node::Object) refuse(where, "an object is due");
    return n;
}

const std::vector<Node>& arrayItems(const Node* n, const std::string& where) {
    // Gives the absent case something lasting to refer to. Otherwise the reference points into the
    // node, so the tree must outlive its use.
    static const std::vector<Node> none;
    if (!n || n->kind == Node::Null) return none;
    if (n->kind != Node::Array) refuse(where, "an array is due");
    return n->items;
}

// Gives null for an absent or null participant. `where` is the path so far, extended for each
// member so that a refusal names the exact field.
std::shared_ptr<QVBattleParticipant> readParticipant(const Node* node, const std::string& where, bool defender) {
    const Node* p = objectOrNull(node, where);
    if (!p) return nullptr;
    auto out = QVBattleParticipant::create();
    out->playerId = readText(p->find("player_id"), where + ".player_id").value_or("");
    std::size_t i = 0;
    for (const Node& u : arrayItems(p->find("units"), where + ".units")) {
        const std::string at = where + ".units[" + std::to_string(i++) + "]";
        // A null entry is refused, unlike a null list, which reads as empty.
        if (u.kind != Node::Object) refuse(at, "an object is due");
        out->units.push_back(QVUnit::initWithUnitId(readInt(u.find("unit_id"), at + ".unit_id"), readInt(u.find("amount"), at + ".amount")));
    }
    if (const Node* stats = objectOrNull(p->find("unit_stats"), where + ".unit_stats")) {
        for (const auto& [id, entry] : stats->members) {
            const std::string at = where + ".unit_stats." + id;
            if (entry.kind == Node::Null) {
                // A null entry keeps its id with an empty value, so it isn't the same as an id
                // that was never listed.
                out->unitStats.set(id, platform::Value());
                continue;
            }
            if (entry.kind != Node::Object) refuse(at, "an object or null is due");
            platform::Dictionary values;
            for (const char* key : {"attack_damage", "health"})
                if (const Node* v = entry.find(key)) values.set(key, platform::Value(readDouble(v, at + "." + key)));
            out->unitStats.set(id, platform::Value(std::move(values)));
        }
    }
    // For an attacker these members aren't even looked at, so a wrongly typed one there isn't
    // refused.
    if (defender) {
        out->hasRangeIncreasingBuilding = readBool(p->find("has_range_increasing_building"), where + ".has_range_increasing_building");
        out->wdFortificationInitialHealth = readDouble(p->find("wd_fortification_initial_health"), where + ".wd_fortification_initial_health");
        out->wdFortificationAttackDamage = readDouble(p->find("wd_fortification_attack_damage"), where + ".wd_fortification_attack_damage");
        out->wdFortificationIsDestroyed = readBool(p->find("wd_fortification_is_destroyed"), where + ".wd_fortification_is_destroyed");
    }
    return out;
}

// The one required part of the input: an absent or null report is refused, where other members
// fall back to defaults.
std::shared_ptr<QVBattleReport> readReport(const Node* node) {
    const Node* r = objectOrNull(node, "report");
    if (!r) refuse("report", "an object is due");
    const auto type = readText(r->find("_explicitType"), "report._explicitType");
    std::shared_ptr<QVBattleReport> report;
    // Read before the type is decided, so a value that isn't text is refused for a plain battle
    // too, though only the WD report uses it.
    const auto wdType = readText(r->find("wd_battle_report_type"), "report.wd_battle_report_type");
    // A report without a type, or with a null one, counts as a plain player battle.
    if (!type || *type == "battles.PlayerBattle") {
        report = QVBattleReport::create();
    } else if (*type == "worlddom.battles.WDPlayerBattleReport") {
        auto wd = QVWDBattleReport::create();
        wd->setWdBattleReportTypeString(wdType.value_or(""));
        report = wd;
    } else {
        refuse("report._explicitType", "\"" + *type + "\" is not a battle report");
    }
    report->attackType = readInt(r->find("attack_type"), "report.attack_type");
    report->buildingType = readInt(r->find("building_id"), "report.building_id");
    report->isLongBattle = readBool(r->find("is_long_battle"), "report.is_long_battle");
    report->attacker = readParticipant(r->find("attacker"), "report.attacker", false);
    report->defender = readParticipant(r->find("defender"), "report.defender", true);
    return report;
}

// Keys the rows by unit id for the lookup in makeBattle(). Absent numbers read 0, the id included,
// so two rows without an id clash as duplicates of unit 0.
std::map<std::int32_t, std::shared_ptr<QVUnitStaticObject>> readRows(const Node* node) {
    std::map<std::int32_t, std::shared_ptr<QVUnitStaticObject>> rows;
    std::size_t i = 0;
    for (const Node& n : arrayItems(node, "unit_rows")) {
        const std::string at = "unit_rows[" + std::to_string(i++) + "]";
        if (n.kind != Node::Object) refuse(at, "an object is due");
        auto row = QVUnitStaticObject::create();
        const std::int32_t id = readInt(n.find("id"), at + ".id");
        row->objectID = id;
        row->attackRange = readInt(n.find("attack_range"), at + ".attack_range");
        row->rangeIncreasedAmount = readInt(n.find("range_increase"), at + ".range_increase");
        row->movementPriority = readInt(n.find("movement_priority"), at + ".movement_priority");
        row->damageAssigningPriority = readInt(n.find("damage_assigning_priority"), at + ".damage_assigning_priority");
        row->health = readInt(n.find("health"), at + ".health");
        row->attackDamage = readInt(n.find("attack_damage"), at + ".attack_damage");
        row->battleMoveSpeed = readInt(n.find("battle_move_speed"), at + ".battle_move_speed");
        row->moveSpeed = readFloat(n.find("move_speed"), at + ".move_speed");
        row->damageSoakingScalar = readDouble(n.find("damage_soaking_scalar"), at + ".damage_soaking_scalar");
        row->damageSoakingExponent = readDouble(n.find("damage_soaking_exponent"), at + ".damage_soaking_exponent");
        const auto rangeType = readText(n.find("range_type"), at + ".range_type");
        // Keeps an absent or null range type apart from an empty string, since both leave
        // `rangeType` empty.
        row->hasRangeType = rangeType.has_value();
        row->rangeType = rangeType.value_or("");
        // emplace doesn't replace an existing key, so its false result exposes the duplicate.
        if (!rows.emplace(id, row).second) refuse(at + ".id", "unit id " + std::to_string(id) + " has two rows");
    }
    return rows;
}

std::shared_ptr<QVSharedGameProperties> readProperties(const Node* node) {
    auto props = QVSharedGameProperties::create();
    const Node* p = objectOrNull(node, "shared_game_properties");
    // Without the object the properties stay as create() made them. Once the object is there, even
    // an empty one, each member read below is overwritten and an absent one becomes 0.
    if (!p) return props;
    const std::string at = "shared_game_properties.";
    props->longDistanceBattle = readFloat(p->find("long_distance_battle"), at + "long_distance_battle");
    props->shortDistanceBattle = readFloat(p->find("short_distance_battle"), at + "short_distance_battle");
    props->flusteredPenaltyCoefficient = readFloat(p->find("flustered_penalty_coefficient"), at + "flustered_penalty_coefficient");
    props->unitTravelSpeedScalar = readFloat(p->find("unit_travel_speed_scalar"), at + "unit_travel_speed_scalar");
    props->shortBattleRounds = readInt(p->find("short_battle_rounds"), at + "short_battle_rounds");
    props->shortBattleOffenderDeathPercent =
        readDouble(p->find("short_battle_offender_death_percent"), at + "short_battle_offender_death_percent");
    props->shortBattleDefenderDeathPercent =
        readDouble(p->find("short_battle_defender_death_percent"), at + "short_battle_defender_death_percent");
    return props;
}

}  // namespace

// Stops at the first refusal, so `error` holds a single reason; on success it isn't written. The
// order of the reads decides which of several faults is reported.
std::optional<QVBattleSimInput> QVBattleSimInput::read(std::string_view json, std::string* error) {
    try {
        const Node root = Parser(json).document();
        if (root.kind != Node::Object) refuse("input", "an object is due");
        QVBattleSimInput in;
        in.report = readReport(root.find("report"));
        in.rows = readRows(root.find("unit_rows"));
        in.properties = readProperties(root.find("shared_game_properties"));
        in.localPlayerId = readText(root.find("local_player_id"), "local_player_id").value_or("");
        in.tutorialComplete = readBool(root.find("tutorial_complete"), "tutorial_complete");
        // An absent cap keeps the member's initial value. The check is needed because readInt()
        // would turn it into 0, which is refused below; an explicit null is refused as well.
        if (const Node* cap = root.find("turn_cap")) {
            in.turnCap = readInt(cap, "turn_cap");
            // A cap below one would end the battle before its first turn and report it as capped.
            if (in.turnCap < 1) refuse("turn_cap", std::to_string(in.turnCap) + " is not a positive turn count");
        }
        return in;
    } catch (const Refused& r) {
        // The caller may pass null when it doesn't want the reason.
        if (error) *error = r.reason;
        return std::nullopt;
    }
}

// Needs the non-null report that a successful read() provides, since it is dereferenced below.
std::shared_ptr<QVBattle> QVBattleSimInput::makeBattle() const {
    // Neither resolve() nor create() is passed the properties, so they are handed over before
    // both.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(properties);
    const auto& table = rows;
    // A unit without a row gives a null pointer. The lambda borrows this object's table instead of
    // copying it, so the lookup is good only while this input lives.
    auto setup = QVBattleSetup::resolve(*report, localPlayerId, tutorialComplete, [&table](const QVUnit& unit) {
        auto it = table.find(unit.unitId);
        return it == table.end() ? nullptr : it->second;
    });
    // Set after resolve(), which isn't given the cap, and before the setup is moved into the
    // battle.
    setup.turnCap = turnCap;
    return QVBattle::create(report, std::move(setup));
}
