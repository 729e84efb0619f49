/*
 * Picks one action for a held item by the first kind its row matches: the two crate kinds hand
 * back a menu, while resource packs and consumables send a command and give null. A null item or a
 * row of no listed kind gives null too, so a null result doesn't tell whether a command went out.
 */
#include "game/menus/QVHeldItemOpening.h"

#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/records/QVItem.h"
#include "kit/ui/XKDialog.h"

std::shared_ptr<XKDialog> qvOpenHeldItem(const QVItemStaticObject& row, const std::shared_ptr<QVItem>& held,
                                         const std::shared_ptr<platform::Object>& cell, const std::function<void()>& sending) {
    if (!held) return nullptr;
    // Without a cell an empty value fills the second place, so the arguments still line up with
    // crate and delegate.
    const std::vector<platform::Value> args{platform::Value(std::static_pointer_cast<platform::Object>(held)),
                                            cell ? platform::Value(cell) : platform::Value()};
    if (row.isCommanderCrate()) return qvShowMenuNamed("QVCommanderCrateInfoMenu", "initAndOpenCrate:delegate:", args);
    if (row.isItemCrate()) return qvShowMenuNamed("QVOpenItemCrateMenu", "initWithCrate:delegate:", args);
    if (row.isResource()) {
        // Called without a test: `sending` must hold a callable for these rows, as an empty
        // std::function throws.
        sending();
        QVOpenResourcePackCommand::openResourcePackWithDelegate(cell, held->itemId);
    } else if (row.isPlayerConsumable()) {
        sending();
        if (row.buffId != 0) QVGrantBuffCommand::grantBuffWithDelegate(cell, held->itemId);
        else QVConsumePlayerItemCommand::consumePlayerItemWithDelegate(cell, held->itemId);
    }
    return nullptr;
}
