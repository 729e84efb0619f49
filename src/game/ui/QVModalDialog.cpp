#include "game/ui/QVModalDialog.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVModalDialog, QVDialog)

void QVModalDialog::show() {
    auto self = sharedAs<QVModalDialog>();  // hiding the others may let go of it
    XKDialogManager::sharedDialogManager()->dismissDialogsOfType(classInfo());
    XKDialog::show();
}
