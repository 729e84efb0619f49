#pragma once
// The HUD's random timed reward button: a spinner button with the time left (or "COLLECT"), and a
// mark the rare looks show.
#include <memory>

#include "game/ui/QVGameButtons.h"

class XKLabel;

class QVRandomTimedRewardButton : public QVSpinnerButton {
    PLATFORM_CLASS(QVRandomTimedRewardButton)
public:
    static std::shared_ptr<QVRandomTimedRewardButton> create() { return make<QVRandomTimedRewardButton>(); }
    using QVSpinnerButton::QVSpinnerButton;
    void awakeFromConfiguration() override;
    std::shared_ptr<XKLabel> timeLabel, rareLabel;
};
