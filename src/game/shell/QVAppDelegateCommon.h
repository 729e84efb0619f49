#pragma once
// The application delegate: launch, activation and background cycle, the restart after a long
// absence or on request.
#include <memory>

#include "platform/Object.h"

class QVAppDelegateCommon : public platform::Object {
    PLATFORM_CLASS(QVAppDelegateCommon)
public:
    // The application's delegate, or null before launch.
    static std::shared_ptr<QVAppDelegateCommon> sharedDelegate();
    static void setSharedDelegate(const std::shared_ptr<QVAppDelegateCommon>& delegate);
    // Asks the application's delegate to release the game object and create a new one.
    static void restartGame();

    virtual void restartGameInstance();
};
