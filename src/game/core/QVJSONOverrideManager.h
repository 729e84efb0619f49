#pragma once
// A shared instance kept for callers that expect one; it holds nothing.
#include <memory>

#include "platform/Object.h"

class QVJSONOverrideManager : public platform::Object {
    PLATFORM_CLASS(QVJSONOverrideManager)
public:
    static std::shared_ptr<QVJSONOverrideManager> sharedInstance();
};
