/*
 * Registers the button's two labels as configurable properties and, once its base has taken in the
 * configuration, adds each label that is set and has no superview yet, so a label the
 * configuration placed stays put.
 */
#include "game/ui/QVRandomTimedRewardButton.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"

namespace {
void describeQVRandomTimedRewardButton(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVRandomTimedRewardButton, timeLabel);
    XK_PROPERTY(i, QVRandomTimedRewardButton, rareLabel);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVRandomTimedRewardButton, QVSpinnerButton, describeQVRandomTimedRewardButton)

void QVRandomTimedRewardButton::awakeFromConfiguration() {
    QVSpinnerButton::awakeFromConfiguration();
    for (const auto& label : {timeLabel, rareLabel})
        if (label && !label->superview()) addSubview(label);
}
