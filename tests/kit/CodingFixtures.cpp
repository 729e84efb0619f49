/*
 * Describes Gear, Unit and Hero to the platform's class registry and loads the maps that
 * XKClassDescriptor uses for them. Each describe function lists the properties by name, and the
 * property map then ties wire names to those names. setUpCoding does the work once per process, so
 * any number of tests may call it.
 */
#include "CodingFixtures.h"

#include <mutex>

namespace codingtest {

namespace {
void describeGear(platform::ClassInfo& i) {
    XK_PROPERTY(i, Gear, name);
    XK_PROPERTY(i, Gear, power);
}

void describeUnit(platform::ClassInfo& i) {
    XK_PROPERTY(i, Unit, alive);
    XK_PROPERTY(i, Unit, rank);
    XK_PROPERTY(i, Unit, tier);
    XK_PROPERTY(i, Unit, morale);
    XK_PROPERTY(i, Unit, slots);
    XK_PROPERTY(i, Unit, level);
    XK_PROPERTY(i, Unit, count);
    XK_PROPERTY(i, Unit, gold);
    XK_PROPERTY(i, Unit, bigId);
    XK_PROPERTY(i, Unit, speed);
    XK_PROPERTY(i, Unit, hitPoints);
    XK_PROPERTY(i, Unit, name);
    XK_PROPERTY(i, Unit, born);
    XK_PROPERTY(i, Unit, extra);
    XK_PROPERTY(i, Unit, spares);
    XK_PROPERTY(i, Unit, marks);
    XK_PROPERTY(i, Unit, kind);
    // Goes through the accessors, so that each assignment by way of the property raises gearSets
    // and a test can count them.
    i.addProperty(xk::property("gear", &Unit::mainGear, &Unit::setMainGear));
    // Has an adder and no getter: objects given to "items" are appended to added, not to spares.
    i.addProperty(xk::adderProperty("items", &Unit::addItem));
    // Enumerations are written by name in configurations.
    i.addMethod("kindForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        std::string s = args.empty() ? "" : args[0].stringValue();
        return platform::Value(s == "archer" ? 2 : s == "knight" ? 3 : 0);
    });
}

// Lists only Hero's own property; Unit's come through the base class named in the macro below.
void describeHero(platform::ClassInfo& i) { XK_PROPERTY(i, Hero, title); }
}  // namespace

PLATFORM_CLASS_IMPL_WITH(Gear, platform::Object, describeGear)
PLATFORM_CLASS_IMPL_WITH(Unit, platform::Object, describeUnit)
PLATFORM_CLASS_IMPL_WITH(Hero, Unit, describeHero)

void setUpCoding() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(Gear::staticClassInfo());
        r.registerClass(Unit::staticClassInfo());
        r.registerClass(Hero::staticClassInfo());
        XKClassDescriptor::loadClassMap(R"({"TestGear":"Gear","TestUnit":"Unit"})");
        // "kind" and "items" are registered as properties but have no wire name here.
        XKClassDescriptor::loadPropertyMap(R"({
            "Gear": {"name":"name","power":"power"},
            "Unit": {"alive":"alive","rank":"rank","tier":"tier","morale":"morale","slots":"slots","level":"level",
                     "count":"count","gold":"gold","big_id":"bigId","speed":"speed","hp":"hitPoints","name":"name",
                     "born":"born","gear":"gear","spares":"spares","marks":"marks","extra":"extra"},
            "Hero": {"title":"title"}
        })");
    });
}

}  // namespace codingtest
