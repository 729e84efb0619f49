/*
 * Feeds hand-built dictionaries through qvWorldFromValue and checks the record that comes out,
 * then passes one such record to convertWorldToCPlusPlus and checks the derived values. The tests
 * cover key renaming, scalar conversion, list handling and refusals with their exact error text.
 * They need no server or fixture and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/records/QVWorldReader.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {
// Gives the reader a real error object even when the caller passes none. A refused world comes
// back as null, so tests that dereference the result directly rely on their input being accepted.
std::shared_ptr<QVWorld> read(Dictionary d, platform::Error* error = nullptr) {
    platform::Error ignored;
    return qvWorldFromValue(Value(std::move(d)), error ? error : &ignored);
}
}  // namespace

// An underscore is dropped and the letter after it raised, but a leading one stays, so
// "_explicit_type" gives "_explicitType". Doubled and trailing underscores vanish, and capitals
// already present are kept.
TEST(WorldReader, WireNamesBecomePropertyNames) {
    const char* cases[][2] = {
        {"user_id", "userId"}, {"_explicit_type", "_explicitType"}, {"max__level", "maxLevel"},
        {"level_2", "level2"}, {"name_", "name"},                   {"Gold_Amount", "GoldAmount"},
        {"terrain_seed", "terrainSeed"}, {"radius", "radius"},      {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qvPropertyNameForWireName(c[0]), c[1]) << c[0];
}

// The target property decides the conversion, not the type of the incoming value. Integers
// truncate toward zero and clamp to the int32 range, so -2.9 gives -2 and 3e9 gives INT32_MAX.
// Strings yield their leading number, or zero when there is none. A bool agrees with the truncated
// integer, which is why 0.5 is false although the float keeps 0.5.
TEST(WorldReader, NumbersConvertByPropertyType) {
    struct Case {
        Value in;
        int32_t asInt;
        float asFloat;
        bool asBool;
    } cases[] = {
        {Value(2.9), 2, 2.9f, true},
        {Value(-2.9), -2, -2.9f, true},
        {Value(0.5), 0, 0.5f, false},
        {Value(3e9), INT32_MAX, 3e9f, true},
        {Value(-3e9), INT32_MIN, -3e9f, true},
        {Value(7), 7, 7.0f, true},
        {Value("3"), 3, 3.0f, true},
        {Value(" 12.75xyz"), 12, 12.75f, true},
        {Value("abc"), 0, 0.0f, false},
        {Value("infinity"), INT32_MAX, std::numeric_limits<float>::infinity(), true},
        {Value(true), 1, 1.0f, true},
        {Value(false), 0, 0.0f, false},
        {Value(), 0, 0.0f, false},
    };
    for (const auto& c : cases) {
        // The same value goes under integer, float and bool keys at once, so one row checks all
        // three conversions, both at the top level and in nested records.
        Dictionary layer{{"level", c.in}, {"chance_per_tile", c.in}};
        Dictionary torus{{"is_regular_distribution", c.in}, {"inner_radius", c.in}};
        auto world = read({{"radius", c.in}, {"resources", Array{Value(layer)}}, {"torii", Array{Value(torus)}}});
        ASSERT_TRUE(world) << c.in.debugDescription();
        EXPECT_EQ(world->radius, c.asInt) << c.in.debugDescription();
        EXPECT_EQ(world->resources[0]->level, c.asInt) << c.in.debugDescription();
        EXPECT_EQ(world->resources[0]->chancePerTile, c.asFloat) << c.in.debugDescription();
        EXPECT_EQ(world->torii[0]->isRegularDistribution, c.asBool) << c.in.debugDescription();
    }
    // 0.1 has no exact binary form, so a detour through float would change it and fail the exact
    // comparison below.
    auto world = read({{"torii", Array{Value(Dictionary{{"inner_radius", "1e2"}, {"outer_radius", 0.1}})}}});
    EXPECT_EQ(world->torii[0]->innerRadius, 100.0);
    EXPECT_EQ(world->torii[0]->outerRadius, 0.1);  // doubles stay doubles
    // Numbers become text with six decimals, even when the input was a whole number.
    EXPECT_EQ(read({{"name", 12}})->name, "12.000000");
    EXPECT_EQ(read({{"name", true}})->name, "true");
}

TEST(WorldReader, ListsAndRefusals) {
    // A bare object is wrapped into a list, while null gives an empty one instead of an error.
    auto single = read({{"resources", Dictionary{{"type", 2}}}, {"torii", Value()}});
    ASSERT_EQ(single->resources.size(), 1u);  // one object stands for a list of one
    EXPECT_EQ(single->resources[0]->type, 2);
    EXPECT_TRUE(single->torii.empty());

    // Unknown and read-only names are ignored.
    auto ignored = read({{"radius_natural_world_coords", 5}, {"mystery", Array{}}, {"radius", 100}});
    EXPECT_EQ(ignored->radius, 100);
    // The value follows from the radius, 100 times half the square root of 3, and not from the 5
    // supplied above.
    EXPECT_EQ(ignored->radiusNaturalWorldCoords(), 86.60254f);

    // The messages name the innermost class and the converted property name, so a bad num_towns
    // inside a torus reports QVTorusModel and numTowns. A plain number is refused for a list,
    // unlike a single object.
    struct Refusal {
        Dictionary world;
        const char* message;
    } refusals[] = {
        {{{"radius", Dictionary{}}}, "Bad type conversion from object requested for class QVWorld, key radius"},
        {{{"radius", Array{}}}, "Bad type conversion to array requested for class QVWorld, key radius"},
        {{{"resources", 5}}, "Bad type conversion to array requested for class QVWorld, key resources"},
        {{{"torii", Array{Value(1)}}}, "Bad type conversion of an array element requested for class QVWorld, key torii"},
        {{{"torii", Array{Value(Dictionary{{"num_towns", Array{}}})}}},
         "Bad type conversion to array requested for class QVTorusModel, key numTowns"},
    };
    for (const auto& r : refusals) {
        platform::Error error;
        EXPECT_EQ(read(r.world, &error), nullptr);
        EXPECT_EQ(error.localizedDescription(), r.message);
    }
    // The outermost value must itself be an object; an array fails before any key is looked at.
    platform::Error error;
    EXPECT_EQ(qvWorldFromValue(Value(Array{}), &error), nullptr);
    EXPECT_EQ(error.domain, "XKPropertyException");
}

TEST(WorldReader, ConvertsIntoTheGeneratorsDefinition) {
    Dictionary row{{"num", 3}, {"pct_chance", 0.25}, {"num_rings", 2}, {"resource", 4}, {"level", 6}};
    Dictionary torus{{"inner_radius", 10},        {"outer_radius", 40},        {"num_circles", 2},
                     {"num_towns", 10},           {"one_ring_weight", 2},      {"two_ring_weight", 4},
                     {"max_jitter", 3},           {"is_regular_distribution", 1},
                     {"deterministic_resource_placement", false},
                     {"resource_rows_from_server", Array{Value(row)}}};
    Dictionary layer{{"type", 1}, {"level", 2}, {"chance_per_tile", 0.5}, {"radius_inner", 1.5},
                     {"radius_outer", 9}, {"seed", -4}};
    auto world = read({{"world_id", 8}, {"terrain_seed", 77}, {"radius", 100}, {"resource_arbitration_seed", 5},
                       {"origin_x", -3}, {"origin_y", 4}, {"resources", Array{Value(layer)}},
                       {"torii", Array{Value(torus)}}});
    ASSERT_TRUE(world);
    auto def = convertWorldToCPlusPlus(*world);
    EXPECT_EQ(def->worldId, 8);
    EXPECT_EQ(def->terrainSeed, 77);
    EXPECT_EQ(def->naturalRadius, 86.60254f);
    EXPECT_EQ(def->resourceArbitrationSeed, 5);
    EXPECT_EQ(def->insideOriginX, -3);
    EXPECT_EQ(def->insideOriginY, 4);
    ASSERT_EQ(def->resourceLayers->size(), 1u);
    const QVResourceLayer& l = *(*def->resourceLayers)[0];
    EXPECT_EQ(l.type, 1);
    EXPECT_EQ(l.limited, 0);
    // The radius is stored squared: 1.5 times 1.5.
    EXPECT_EQ(l.innerRadiusSquared, 2.25f);
    EXPECT_EQ(l.seed, -4);
    ASSERT_EQ(def->tori->size(), 1u);
    const QVTorus& t = *(*def->tori)[0];
    // The counts per circle add up to num_towns: 1 + 3 + 6 = 10.
    EXPECT_EQ(t.townsPerCircle, (std::vector<int32_t>{1, 3, 6}));
    // Weights 2 and 4 are reduced to 1 and 2, so the pattern below holds one 1 and two 2s.
    EXPECT_EQ(t.oneRingWeight, 1);
    EXPECT_EQ(t.ringPattern, (std::vector<int32_t>{2, 1, 2}));
    EXPECT_TRUE(t.regularDistribution);
    EXPECT_FALSE(t.deterministicResourcePlacement);
    EXPECT_EQ(t.maxJitter, 3);
    // The key combines both row fields: num_rings 2 times 10000 plus num 3. The assertion stops
    // the test before a null result is dereferenced.
    ASSERT_NE(t.rowsForKey(20003), nullptr);
    EXPECT_EQ((*t.rowsForKey(20003))[0]->level, 6);
    EXPECT_EQ(world->torii[0]->oneRingWeight, 2);  // the record keeps the server's weights

    // A world without lists still gets list objects, merely empty, so they can be dereferenced
    // without a null check.
    auto empty = convertWorldToCPlusPlus(*QVWorld::create());
    EXPECT_TRUE(empty->tori->empty());
    EXPECT_TRUE(empty->resourceLayers->empty());
}
