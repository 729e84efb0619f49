// The battle run of a report with sixteen stacks a side: turns per second of a long fight, and
// the time and memory of a stalemate the client stops at its turn cap.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <string>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleSimInput.h"

namespace {

// Sixteen unit types, each side one stack of each. With `damage` 0 nobody is ever hurt.
QVBattleSimInput input(int damage, int health) {
    std::string rows, attackers, defenders;
    for (int id = 1; id <= 16; ++id) {
        const std::string i = std::to_string(id), sep = id > 1 ? "," : "";
        rows += sep + R"({"id": )" + i + R"(, "attack_range": )" + std::to_string(1 + id % 4) + R"(, "movement_priority": )" + std::to_string(id % 3) +
                R"(, "damage_assigning_priority": )" + std::to_string(id % 5) + R"(, "health": )" + std::to_string(health) +
                R"(, "attack_damage": )" + std::to_string(damage) + R"(, "battle_move_speed": )" + std::to_string(1 + id % 2) +
                R"(, "move_speed": )" + std::to_string(id) + R"(, "damage_soaking_scalar": 0.75, "damage_soaking_exponent": 0.9, "range_type": ")" +
                (id % 2 ? "direct" : "indirect") + R"("})";
        attackers += sep + R"({"unit_id": )" + i + R"(, "amount": )" + std::to_string(50 + id) + "}";
        defenders += sep + R"({"unit_id": )" + i + R"(, "amount": )" + std::to_string(70 - id) + "}";
    }
    const std::string json = R"({"report": {"attack_type": 5, "is_long_battle": true, "attacker": {"player_id": "1", "units": [)" + attackers +
                             R"(]}, "defender": {"player_id": "2", "units": [)" + defenders + R"(]}}, "unit_rows": [)" + rows +
                             R"(], "shared_game_properties": {"long_distance_battle": 12, "short_distance_battle": 6, "unit_travel_speed_scalar": 1.5,
                                "short_battle_offender_death_percent": 0.3, "short_battle_defender_death_percent": 0.4},
                             "local_player_id": "1", "tutorial_complete": true, "turn_cap": 10000})";
    std::string error;
    auto in = QVBattleSimInput::read(json, &error);
    if (!in) std::abort();
    return *in;
}

void BM_SixteenAgainstSixteen(benchmark::State& state) {
    const auto in = input(1, 5000);  // slow attrition: thousands of turns with every stack alive
    std::int64_t turns = 0;
    for (auto _ : state) {
        auto battle = in.makeBattle();
        battle->run();
        turns += static_cast<std::int64_t>(battle->turns().size());
        benchmark::DoNotOptimize(battle);
    }
    state.counters["turns_per_second"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["turns_per_run"] = benchmark::Counter(static_cast<double>(turns) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SixteenAgainstSixteen)->Unit(benchmark::kMillisecond);

void BM_CappedStalemate(benchmark::State& state) {
    const auto in = input(0, 100);  // nobody can hurt anybody: the client's cap ends it
    double heldBytes = 0;
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        auto battle = in.makeBattle();
        battle->run();
        heldBytes = static_cast<double>(mallinfo2().uordblks - before);
        if (battle->endReason() != QVBattle::EndReason::Capped || battle->turns().size() != 10000) std::abort();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["held_MiB"] = heldBytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CappedStalemate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
