#pragma once
// What opening a lockbox gave.
#include <cstdint>
#include <memory>

#include "platform/Object.h"

class QVLockboxResult : public platform::Object {
    PLATFORM_CLASS(QVLockboxResult)
public:
    static std::shared_ptr<QVLockboxResult> create() { return platform::makeObject<QVLockboxResult>(); }

    std::int32_t rewardId = 0;  // the item won
    std::int32_t rewardQuantity = 0;
    std::int32_t didOpen = 0;  // non-zero when the lockbox opened
};
