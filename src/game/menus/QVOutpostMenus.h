#pragma once
// The outpost dialogs: what the next base costs in expansion items, with the way on or the gold
// purchase of what is missing; and the warning that no further base can be had, shown when a
// capture is ordered past the last town expansion row, with the way on anyway and the cancel.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVItemCommands.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/ui/QVDialog.h"

class QVAttackParameters;
class QVBuyButton;
class QVButton;
class QVItemStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;

namespace qvoutpost {
// How many items are missing (0 when enough are owned) and their gold price, in 64 bits.
std::int32_t shortfall(std::int32_t owned, std::int32_t required);
std::int64_t price(std::int32_t quantity, std::int32_t goldCost);

// The item requirement as both base dialogs show it: "<required> <name>", owned/required in red
// when short, else light blue, and the item's picture. Answers the gold price of what is missing
// (with its quantity), or none when enough are owned.
struct Shortfall {
    std::int32_t quantity = 0;
    std::int64_t gold = 0;
};
std::optional<Shortfall> showRequirement(std::int32_t owned, std::int32_t required, const std::string& name,
                                         const QVItemStaticObject* item, XKLabel* requirementsLabel, XKDynamicLabel* inventoryLabel,
                                         XKAsyncImageView* imageView);
}  // namespace qvoutpost

class QVBuildOutpostMenu : public QVDialog, public QVPurchaseItemCommandProtocol {
    PLATFORM_CLASS(QVBuildOutpostMenu)
public:
    static std::shared_ptr<QVBuildOutpostMenu> create() { return platform::makeObject<QVBuildOutpostMenu>(); }
    static std::shared_ptr<QVBuildOutpostMenu> initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                         const std::shared_ptr<XKDialog>& backDialog);
    std::shared_ptr<QVBuildOutpostMenu> debugCloneDialog() const { return initWithAttackParameters(attackParameters, backDialog); }

    void updateView();
    void didTapEstablishOutpostButton();
    void didTapBuyButton();
    void serviceDidFinishPurchaseItemWithResult(const std::shared_ptr<QVItem>& item) override;
    void serviceDidFinishPurchaseItemWithError(const std::string& reason) override;

    std::shared_ptr<QVAttackParameters> attackParameters;
    std::shared_ptr<XKDialog> backDialog;
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    std::int32_t quantity = 0;
    std::shared_ptr<XKAsyncImageView> imageView;
    std::shared_ptr<XKDynamicLabel> descriptionLabel, inventoryLabel;
    std::shared_ptr<XKLabel> requirementsLabel;
    std::shared_ptr<QVButton> establishOutpostButton;
    std::shared_ptr<QVBuyButton> buyItemButton;

protected:
    void viewDidLoad() override;
};

class QVBuildOutpostMaxBasesMenu : public QVDialog {
    PLATFORM_CLASS(QVBuildOutpostMaxBasesMenu)
public:
    static std::shared_ptr<QVBuildOutpostMaxBasesMenu> create() { return platform::makeObject<QVBuildOutpostMaxBasesMenu>(); }
    // The delegate is held weakly.
    static std::shared_ptr<QVBuildOutpostMaxBasesMenu> initWithDelegate(const std::shared_ptr<QVBuildOutpostMaxBasesMenuProtocal>& delegate);
    std::shared_ptr<QVBuildOutpostMaxBasesMenu> debugCloneDialog() const { return initWithDelegate(delegate_.lock()); }

    void didTapAttackAnywayButton();
    void didTapCancelButton();

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVBuildOutpostMaxBasesMenuProtocal> delegate_;
};

void qvRegisterOutpostMenus();
