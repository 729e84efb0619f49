/*
 * Builds the gold store's two free-gold rows and describes their classes, label and tap method
 * included, to the class registry. A tap on either row goes straight to the shared ads manager,
 * which holds the ads client; the cells keep no ad state of their own.
 */
#include "game/commerce/QVAdsCells.h"

#include <mutex>

#include "game/commerce/QVAdsManager.h"
#include "game/menus/QVMenuSupport.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

namespace {

void describeOfferWallCell(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVOfferWallCell, packageNameLabel);
    i.addMethod("didTapFreeGoldButton:", platform::bindMethod(&QVOfferWallCell::didTapFreeGoldButton));
}

void describeWatchVideoCell(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVWatchVideoCell, packageNameLabel);
    i.addMethod("didTapFreeGoldButton:", platform::bindMethod(&QVWatchVideoCell::didTapFreeGoldButton));
}

template <class Cell>
std::shared_ptr<Cell> makeCell() {
    auto cell = platform::ui::View::make<Cell>(platform::ui::TableViewCellStyle::Default, std::string(Cell::kIdentifier));
    // The configuration goes on before the adoption because packageNameLabel is read when the list
    // below is built; a label set later would not be handed over.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->packageNameLabel});
    return cell;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVOfferWallCell, QVTableViewCell, describeOfferWallCell)
PLATFORM_CLASS_IMPL_WITH(QVWatchVideoCell, QVTableViewCell, describeWatchVideoCell)

std::shared_ptr<QVOfferWallCell> QVOfferWallCell::create() { return makeCell<QVOfferWallCell>(); }
std::shared_ptr<QVWatchVideoCell> QVWatchVideoCell::create() { return makeCell<QVWatchVideoCell>(); }

void QVOfferWallCell::didTapFreeGoldButton() { QVAdsManager::sharedInstance()->showOfferWall(); }
void QVWatchVideoCell::didTapFreeGoldButton() { QVAdsManager::sharedInstance()->showVideo(); }

void qvRegisterAdsCells() {
    // The flag limits registration to the first call, and std::call_once makes a concurrent caller
    // wait until both classes are in.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass(QVOfferWallCell::staticClassInfo());
        platform::ClassRegistry::shared().registerClass(QVWatchVideoCell::staticClassInfo());
    });
}
