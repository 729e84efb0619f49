#pragma once
// Small registered classes for the object coding tests, with the class and property maps they use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"

namespace codingtest {

class Gear : public platform::Object {
    PLATFORM_CLASS(Gear)
public:
    static std::shared_ptr<Gear> create() { return std::make_shared<Gear>(); }
    std::string name;
    int power = 0;
};

class Unit : public platform::Object {
    PLATFORM_CLASS(Unit)
public:
    static std::shared_ptr<Unit> create() { return std::make_shared<Unit>(); }

    bool alive = false;
    std::int8_t rank = 0;
    std::uint8_t tier = 0;
    std::int16_t morale = 0;
    std::uint16_t slots = 0;
    int level = 0;
    unsigned count = 0;
    std::int64_t gold = 0;
    std::uint64_t bigId = 0;
    float speed = 0;
    double hitPoints = 0;
    std::string name;
    std::optional<platform::Date> born;
    std::shared_ptr<Gear> gear;
    platform::Value extra;
    std::vector<std::shared_ptr<Gear>> spares;
    std::vector<int> marks;
    std::vector<std::shared_ptr<Gear>> added;
    int kind = 0;
    int gearSets = 0;

    std::shared_ptr<Gear> mainGear() const { return gear; }
    void setMainGear(std::shared_ptr<Gear> g) {
        ++gearSets;
        gear = std::move(g);
    }
    void addItem(std::shared_ptr<Gear> g) { added.push_back(std::move(g)); }
};

// Overrides nothing but is absent from the class map: it is written with Unit's wire name.
class Hero : public Unit {
    PLATFORM_CLASS(Hero)
public:
    static std::shared_ptr<Hero> create() { return std::make_shared<Hero>(); }
    std::string title;
};

// Registers the classes and loads the maps once.
void setUpCoding();

}  // namespace codingtest
