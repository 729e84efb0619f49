/*
 * Turns a decoded server object into a QVWorld, including its nested lists of resource layers,
 * torii and resource rows. qvWorldFromValue checks that the value is an object and hands a new
 * world to a Reader, whose fill methods walk the members, translate each wire name and pick the
 * setter for the matching property. The setters convert loosely, so text, numbers, booleans and
 * null can land in numeric fields. The Reader's ok flag is the shared state: the first failed
 * conversion clears it, the walks stop, and the caller gets null instead of a partly filled world.
 */
#include "game/records/QVWorldReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::Value;

// Domain of the errors made by Reader::fail, which gives them code 1 whatever went wrong; the text
// alone tells failures apart.
constexpr const char* kErrorDomain = "XKPropertyException";

// The leading number of a text, as the platform's string-to-double reads it: leading white
// space, a sign, digits with an optional fraction and exponent; 0 when there is none.
double leadingDouble(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The number starts here, after the white space, so the sign is part of the text handed to
    // strtod.
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and "-.5" are numbers, while "-", "." and
    // "abc" have none and read 0.
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    // The exponent is taken in only if a digit follows it. "3e4x" reads 30000, while "3e" and
    // "3e+" stop before the e and read 3.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        }
    }
    // strtod gets just the stretch matched above. Given the whole text it would also accept forms
    // such as "0x10" or "inf", which must read 0 here.
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
}

// Holds the outcome of one conversion run. A Reader starts out ok and has no way back after a
// failure, so a new one is needed for each world.
class Reader {
public:
    explicit Reader(platform::Error* error) : error_(error) {}
    bool ok() const { return ok_; }

    // Keeps the first failure: later calls return early, so the error names the property that
    // actually stopped the reading. The error pointer may be null, and then only the ok flag
    // records the failure.
    void fail(const std::string& text) {
        if (!ok_) return;
        ok_ = false;
        if (error_) *error_ = platform::Error::withDescription(kErrorDomain, 1, text);
    }

    // A number property's value as a double; type is 'i' (32-bit integer), 'f', 'd' or 'B'.
    bool number(const Value& v, const char* cls, const std::string& key, char type, double& out) {
        // Scalars and null always convert, text without a leading number giving 0. Arrays and
        // objects fail, and out is then left unset, so callers must test the result before using
        // it.
        switch (v.kind()) {
            case Value::Kind::Integer:
            case Value::Kind::Double: out = v.doubleValue(); return true;
            case Value::Kind::Bool: out = v.boolValue() ? 1.0 : 0.0; return true;
            case Value::Kind::Null: out = 0.0; return true;
            case Value::Kind::String: {
                const std::string& s = v.string();
                out = leadingDouble(s);
                // leadingDouble finds no digits in "infinity" and gives 0, so the word is
                // recognised here. An integer property gets the largest 32-bit value, 2147483647,
                // and the other types get HUGE_VAL.
                if (out == 0.0 && s == "infinity") out = type == 'i' ? 2147483647.0 : HUGE_VAL;
                return true;
            }
            case Value::Kind::Array:
                fail(std::string("Bad type conversion to array requested for class ") + cls + ", key " + key);
                return false;
            default:
                fail(std::string("Bad type conversion from object requested for class ") + cls + ", key " + key);
                return false;
        }
    }
    // On failure the field keeps its earlier value; this holds for the float, double and bool
    // setters too.
    void setInt(int32_t& field, const Value& v, const char* cls, const std::string& key) {
        double d;
        if (number(v, cls, key, 'i', d)) field = qv_to_int32(d);
    }
    void setFloat(float& field, const Value& v, const char* cls, const std::string& key) {
        double d;
        if (number(v, cls, key, 'f', d)) field = static_cast<float>(d);
    }
    void setDouble(double& field, const Value& v, const char* cls, const std::string& key) {
        double d;
        if (number(v, cls, key, 'd', d)) field = d;
    }
    void setBool(bool& field, const Value& v, const char* cls, const std::string& key) {
        if (v.isBool()) {
            field = v.boolValue();
            return;
        }
        // Anything that is not a real boolean goes through the numeric path, so the text "1" gives
        // true, and "0" and "true" both give false because neither leads with a nonzero number.
        double d;
        if (number(v, cls, key, 'B', d)) field = qv_to_int32(d) != 0;
    }
    // Has no failure path: an array or object leaves the field as it was. Numbers are written with
    // six decimals, so 7 becomes "7.000000", and null empties the text.
    static void setString(std::string& field, const Value& v) {
        char buf[64];
        switch (v.kind()) {
            case Value::Kind::String: field = v.string(); break;
            case Value::Kind::Integer:
            case Value::Kind::Double:
                std::snprintf(buf, sizeof buf, "%f", v.doubleValue());
                field = buf;
                break;
            case Value::Kind::Bool: field = v.boolValue() ? "true" : "false"; break;
            case Value::Kind::Null: field.clear(); break;
            default: break;
        }
    }

    // An array property: an array of objects, one object standing for a one-element list, or
    // null for none.
    template <class T, class Fill>
    void setList(std::vector<std::shared_ptr<T>>& field, const Value& v, const char* cls, const std::string& key,
                 Fill fill) {
        // Elements gather in a local list and replace the field only when all of them converted,
        // so a failure leaves the earlier list in place. Null passes every branch below and stores
        // an empty list.
        std::vector<std::shared_ptr<T>> list;
        auto add = [&](const Value& element) {
            if (!element.isDictionary()) {
                fail(std::string("Bad type conversion of an array element requested for class ") + cls + ", key " + key);
                return;
            }
            auto object = T::create();
            fill(*object, element);
            list.push_back(std::move(object));
        };
        if (v.isArray()) {
            for (const Value& element : v.array()) {
                add(element);
                if (!ok_) return;
            }
        } else if (v.isDictionary()) {
            add(v);
        } else if (!v.isNull()) {
            fail(std::string("Bad type conversion to array requested for class ") + cls + ", key " + key);
        }
        if (ok_) field = std::move(list);
    }

    // Calls f with the translated name and the value of each member until a failure. v must be a
    // dictionary, which setList and qvWorldFromValue check first. Names that a fill method does
    // not list are ignored, and properties the reply leaves out keep the record's defaults.
    template <class F>
    void forEachMember(const Value& v, F f) {
        for (const auto& [wire, value] : v.dictionary()) {
            if (!ok_) return;
            f(qvPropertyNameForWireName(wire), value);
        }
    }

    void fillRow(QVResourceRowModel& row, const Value& v) {
        const char* cls = "QVResourceRowModel";
        forEachMember(v, [&](const std::string& p, const Value& value) {
            if (p == "num") setInt(row.num, value, cls, p);
            else if (p == "pctChance") setDouble(row.pctChance, value, cls, p);
            else if (p == "numRings") setInt(row.numRings, value, cls, p);
            else if (p == "resource") setInt(row.resource, value, cls, p);
            else if (p == "level") setInt(row.level, value, cls, p);
        });
    }
    void fillLayer(QVResourceLayerModel& layer, const Value& v) {
        const char* cls = "QVResourceLayerModel";
        forEachMember(v, [&](const std::string& p, const Value& value) {
            if (p == "type") setInt(layer.type, value, cls, p);
            else if (p == "level") setInt(layer.level, value, cls, p);
            else if (p == "chancePerTile") setFloat(layer.chancePerTile, value, cls, p);
            else if (p == "radiusInner") setFloat(layer.radiusInner, value, cls, p);
            else if (p == "radiusOuter") setFloat(layer.radiusOuter, value, cls, p);
            else if (p == "seed") setInt(layer.seed, value, cls, p);
        });
    }
    void fillTorus(QVTorusModel& torus, const Value& v) {
        const char* cls = "QVTorusModel";
        forEachMember(v, [&](const std::string& p, const Value& value) {
            if (p == "innerRadius") setDouble(torus.innerRadius, value, cls, p);
            else if (p == "outerRadius") setDouble(torus.outerRadius, value, cls, p);
            else if (p == "numCircles") setInt(torus.numCircles, value, cls, p);
            else if (p == "numTowns") setInt(torus.numTowns, value, cls, p);
            else if (p == "oneRingWeight") setInt(torus.oneRingWeight, value, cls, p);
            else if (p == "twoRingWeight") setInt(torus.twoRingWeight, value, cls, p);
            else if (p == "maxJitter") setInt(torus.maxJitter, value, cls, p);
            else if (p == "isRegularDistribution") setBool(torus.isRegularDistribution, value, cls, p);
            else if (p == "deterministicResourcePlacement") setBool(torus.deterministicResourcePlacement, value, cls, p);
            else if (p == "resourceRowsFromServer")
                setList(torus.resourceRowsFromServer, value, cls, p,
                        [this](QVResourceRowModel& row, const Value& e) { fillRow(row, e); });
        });
    }
    void fillWorld(QVWorld& world, const Value& v) {
        const char* cls = "QVWorld";
        forEachMember(v, [&](const std::string& p, const Value& value) {
            if (p == "worldId") setInt(world.worldId, value, cls, p);
            else if (p == "terrainSeed") setInt(world.terrainSeed, value, cls, p);
            else if (p == "name") {
                // The name goes through the world's setter rather than straight into a field,
                // hence the local text.
                std::string name;
                setString(name, value);
                world.setName(std::move(name));
            }
            else if (p == "radius") setInt(world.radius, value, cls, p);
            else if (p == "resourceArbitrationSeed") setInt(world.resourceArbitrationSeed, value, cls, p);
            else if (p == "timeCreated") setString(world.timeCreated, value);
            else if (p == "originX") setInt(world.originX, value, cls, p);
            else if (p == "originY") setInt(world.originY, value, cls, p);
            else if (p == "resources")
                setList(world.resources, value, cls, p,
                        [this](QVResourceLayerModel& layer, const Value& e) { fillLayer(layer, e); });
            else if (p == "torii")
                setList(world.torii, value, cls, p, [this](QVTorusModel& torus, const Value& e) { fillTorus(torus, e); });
        });
    }

private:
    platform::Error* error_;
    bool ok_ = true;
};

}  // namespace

// Worked through, "_user__id_" gives "_userId": the leading underscore and the u are copied, the
// double underscore raises a single flag that turns i into I, and the last underscore has nothing
// after it to change. A name without underscores comes back as it is, so "worldId" matches the
// same property as "world_id".
std::string qvPropertyNameForWireName(const std::string& wire) {
    std::string out;
    out.reserve(wire.size());
    size_t i = 0;
    while (i < wire.size() && wire[i] == '_') out.push_back(wire[i++]);
    if (i < wire.size()) out.push_back(wire[i++]);
    bool upper = false;
    for (; i < wire.size(); ++i) {
        const char c = wire[i];
        if (c == '_') {
            upper = true;
            continue;
        }
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

std::shared_ptr<QVWorld> qvWorldFromValue(const platform::Value& value, platform::Error* error) {
    Reader reader(error);
    // fillWorld reads the value as a dictionary, so any other kind has to be turned away before it
    // runs.
    if (!value.isDictionary()) {
        reader.fail("Bad type conversion to object requested for class QVWorld");
        return nullptr;
    }
    auto world = QVWorld::create();
    reader.fillWorld(*world, value);
    if (!reader.ok()) return nullptr;
    return world;
}
