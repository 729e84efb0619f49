/*
 * Lists the properties through which a capture report is read and written, and turns its untyped
 * arrays into typed lists. The two player ids and the six lists use properties that can mark the
 * report malformed, while names, numbers and the town id are registered plainly. A list coming in
 * passes through its setter, which filters it; a list going out is rebuilt as a plain array.
 */
#include "game/model/QVCaptureReport.h"

#include "game/model/QVPlayer.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVUnit.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
// Keeps only entries that convert to a non-null pointer to T. Others are skipped without notice,
// so the result can be shorter than the input: a unit, a null and a number give one unit.
template <class T>
std::vector<std::shared_ptr<T>> elementsOf(const platform::Array& list) {
    std::vector<std::shared_ptr<T>> kept;
    for (const auto& v : list)
        if (auto e = v.as<std::shared_ptr<T>>(); e && *e) kept.push_back(*e);
    return kept;
}

template <class T>
platform::Array arrayOf(const std::vector<std::shared_ptr<T>>& list) {
    platform::Array out;
    for (const auto& e : list) out.emplace_back(e);
    return out;
}

// A list member read as an array and written through its filtering setter; anything but a list
// (null aside) is noted as malformed.
template <class List>
std::shared_ptr<const XKPropertyDescriptor> listProperty(std::string name, std::string wire, const List& (QVCaptureReport::*getter)() const,
                                                         void (QVCaptureReport::*setter)(const platform::Array&)) {
    return xk::makeProperty<QVCaptureReport, platform::Value>(
        std::move(name), [getter](const QVCaptureReport& c) { return platform::Value(arrayOf((c.*getter)())); },
        [setter, wire](QVCaptureReport& c, platform::Value v) {
            // A wrong entry inside an array is only dropped by the setter; the report is marked
            // malformed just when the value itself is neither a list nor null.
            if (v.isArray()) {
                (c.*setter)(v.array());
                return;
            }
            (c.*setter)({});
            // The list is already empty here, so neither null nor a malformed value leaves earlier
            // entries behind.
            if (!v.isNull()) c.noteMalformed(wire);
        });
}

void describeCaptureReport(platform::ClassInfo& i) {
    using C = QVCaptureReport;
    i.addProperty(qvchecked::textId<C>("attackerId", "attacker_id", &C::attackerId));
    XK_PROPERTY(i, C, attackerName);
    i.addProperty(listProperty("attackerCommanders", "attacker_commanders", &C::attackerCommanders, &C::setAttackerCommanders));
    i.addProperty(listProperty("attackerUnits", "attacker_units", &C::attackerUnits, &C::setAttackerUnits));
    i.addProperty(qvchecked::textId<C>("defenderId", "defender_id", &C::defenderId));
    XK_PROPERTY(i, C, defenderName);
    i.addProperty(listProperty("defenderCommanders", "defender_commanders", &C::defenderCommanders, &C::setDefenderCommanders));
    i.addProperty(listProperty("defenderUnits", "defender_units", &C::defenderUnits, &C::setDefenderUnits));
    XK_PROPERTY(i, C, defenderTownName);
    XK_PROPERTY(i, C, defenderTownId);
    XK_PROPERTY(i, C, defenderTownMorale);
    i.addProperty(listProperty("alliedCommanders", "allied_commanders", &C::alliedCommanders, &C::setAlliedCommanders));
    i.addProperty(listProperty("alliedUnits", "allied_units", &C::alliedUnits, &C::setAlliedUnits));
    XK_PROPERTY(i, C, timeToNextOccupyBattle);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCaptureReport, platform::Object, describeCaptureReport)

QVCaptureReport::Commanders QVCaptureReport::commandersOf(const platform::Array& list) { return elementsOf<QVCommanderModel>(list); }

QVCaptureReport::Units QVCaptureReport::unitsOf(const platform::Array& list) { return elementsOf<QVUnit>(list); }

bool QVCaptureReport::activePlayerIsAttacker() const {
    const std::string local = QVPlayerCommon::localPlayerId();
    // Without the empty check, a report lacking an attacker would match a local player id that is
    // empty too.
    return !attackerId.empty() && attackerId == local;
}
