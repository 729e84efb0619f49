/*
 * Walks a battle's set-up, stacks, snapshots and turns in their stored order and turns each record
 * into one line of space-separated fields. Writer joins the fields and hands the finished line to
 * the caller's sink, and its ok flag carries a refusal by the sink back to the function's result.
 * Doubles are written from their bits, so two runs give the same text only when the values agree
 * to the last bit.
 */
#include "game/battle/QVBattleTrace.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/battle/QVBattle.h"

// Splits the IEEE 754 bits into sign, 11-bit exponent and 52-bit fraction. For -0.75 the biased
// exponent is 1022 and the fraction starts with hex 8, which gives "-0x1.8000000000000p-1". The
// sign of a zero is kept, that of a NaN is dropped.
std::string qvBattleHexDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string out = (bits >> 63) ? "-" : "";
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0 && fraction == 0) return out + "0x0.0p+0";
    static const char digits[] = "0123456789abcdef";
    char hex[14];
    // Takes the fraction four bits at a time from the top, with shifts 48, 44 and so on down to 0.
    for (int i = 0; i < 13; ++i) hex[i] = digits[(fraction >> (48 - 4 * i)) & 0xf];
    hex[13] = '\0';
    if (biased == 0) return out + "0x0." + hex + "p-1022";
    const int exponent = biased - 1023;
    return out + "0x1." + hex + "p" + (exponent < 0 ? "-" : "+") + std::to_string(exponent < 0 ? -exponent : exponent);
}

namespace {
const char* flag(bool b) { return b ? "1" : "0"; }

// Once the sink has returned false, later lines are still built but no longer passed on.
struct Writer {
    const std::function<bool(std::string_view)>& sink;
    std::string line;
    bool ok = true;

    Writer& operator<<(const char* s) {
        if (!line.empty()) line += ' ';
        line += s;
        return *this;
    }
    Writer& operator<<(const std::string& s) { return *this << s.c_str(); }
    Writer& operator<<(std::int32_t v) { return *this << std::to_string(v); }
    Writer& operator<<(std::size_t v) { return *this << std::to_string(v); }
    Writer& operator<<(double v) { return *this << qvBattleHexDouble(v); }
    // Without this a bool would convert silently to a number; callers have to go through flag().
    Writer& operator<<(bool) = delete;
    void end() {
        line += '\n';
        if (ok) ok = sink(line);
        line.clear();
    }
};

void writeSnapshot(Writer& w, const QVBattleSnapshot& snap) {
    for (const auto& u : snap.unitSnapshots()) {
        auto left = u.unitsLeftValue();
        (w << "u" << u.side << u.faction << u.unitId << u.health << u.healthAfterFleeDeathPercent << u.healthPerUnit << u.position
           << flag(u.roundUnitCountUp) << (left ? std::to_string(*left) : std::string("undef")) << flag(u.isAlive()))
            .end();
    }
    for (const auto& b : snap.buildingSnapshots()) (w << "b" << b.side << b.type << b.health << flag(b.isDestroyed)).end();
}
}  // namespace

bool qvWriteBattleTrace(const QVBattle& battle, const std::function<bool(std::string_view)>& sink) {
    Writer w{sink, {}, true};
    const auto& s = battle.setup();
    (w << "battle-trace 1").end();
    (w << "battle" << qvWire(s.type) << flag(s.isWorldDomination) << static_cast<double>(s.distance) << s.fleeFactor[0] << s.fleeFactor[1]
       << flag(s.isLongBattle) << s.shortBattleRounds)
        .end();
    // The initial snapshot is dereferenced below, so it is touched only after creation has
    // finished.
    if (battle.creationFinished()) {
        for (const auto& u : battle.units())
            (w << "stack" << u->uniqueId << u->side << u->faction << u->unitId() << u->attackRange << u->damagePerUnit << u->healthPerUnit
               << u->initialHealth)
                .end();
        (w << "snap init").end();
        writeSnapshot(w, *battle.initialSnapshot());
    }
    std::int32_t k = 0;
    for (const auto& turn : battle.turns()) {
        (w << "turn" << k).end();
        for (const auto& a : turn.battleActions) {
            (w << "act" << a.unitId << a.side << a.attackTargets.size()).end();
            for (const auto& t : a.attackTargets)
                (w << "hit" << t.side << t.unitId << t.buildingType << t.attackTargetType << t.damage << t.damageAfterFleeDeathPercent).end();
        }
        (w << "snap" << k).end();
        writeSnapshot(w, *turn.battleSnapshotAfter);
        // Tested once per turn, so a refusal in the middle of a turn ends the walk after that
        // turn's snapshot.
        if (!w.ok) return false;
        ++k;
    }
    switch (battle.endReason()) {
        case QVBattle::EndReason::Undefined: (w << "undefined" << battle.undefinedWhat()).end(); break;
        case QVBattle::EndReason::Capped: (w << "cap" << s.turnCap).end(); break;
        default: (w << "end" << battle.turn() << battle.turns().size() << battle.numberOfLivingSides()).end(); break;
    }
    return w.ok;
}

std::string qvBattleTraceText(const QVBattle& battle) {
    std::string out;
    qvWriteBattleTrace(battle, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}
