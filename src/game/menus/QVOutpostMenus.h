#pragma once
// The outpost dialogs: for now the warning that no further base can be had, shown when a capture
// is ordered past the last town expansion row, with the way on anyway and the cancel.
#include <memory>

#include "game/menus/QVMapContextMenus.h"
#include "game/ui/QVDialog.h"

class QVBuildOutpostMaxBasesMenu : public QVDialog {
    PLATFORM_CLASS(QVBuildOutpostMaxBasesMenu)
public:
    static std::shared_ptr<QVBuildOutpostMaxBasesMenu> create() { return std::make_shared<QVBuildOutpostMaxBasesMenu>(); }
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
