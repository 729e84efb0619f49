#pragma once
// Calls to delegates that may be gone or may not answer the operation. A delegate answers an
// operation when it is alive and is the protocol type that declares it; otherwise the call is
// skipped and reported as not made.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform::detail {
template <class P, class D>
std::shared_ptr<P> asProtocol(const std::shared_ptr<D>& delegate) {
    if (!delegate) return nullptr;
    if constexpr (std::is_base_of_v<P, D>) return std::static_pointer_cast<P>(delegate);
    else return std::dynamic_pointer_cast<P>(delegate);
}
}  // namespace platform::detail

// Calls `selector` on the delegate with the arguments (an error, one or two objects, ...);
// true when the call was made.
template <class D, class P, class R, class... Params, class... Args>
bool communicateToDelegate(const std::shared_ptr<D>& delegate, R (P::*selector)(Params...), Args&&... args) {
    auto target = platform::detail::asProtocol<P>(delegate);
    if (!target) return false;
    ((*target).*selector)(std::forward<Args>(args)...);
    return true;
}

template <class D, class P, class R, class... Params, class... Args>
bool communicateToDelegate(const std::weak_ptr<D>& delegate, R (P::*selector)(Params...), Args&&... args) {
    return communicateToDelegate(delegate.lock(), selector, std::forward<Args>(args)...);
}

// By name, through the delegate class's table of named methods, with the arguments in order.
// False when the delegate is null or its class offers no such method.
inline bool communicateToDelegate(const std::shared_ptr<platform::Object>& delegate, const std::string& selector,
                                  const std::vector<platform::Value>& arguments = {}) {
    if (!delegate || !delegate->classInfo().respondsTo(selector)) return false;
    platform::callMethod(*delegate, selector, arguments);
    return true;
}

// From any thread: makes the call on the main loop's thread and waits for it; on that thread it
// runs at once.
template <class D, class P, class R, class... Params, class... Args>
bool communicateToDelegateOnMainThread(const std::shared_ptr<D>& delegate, R (P::*selector)(Params...), const Args&... args) {
    bool made = false;
    platform::MainLoop::main().postAndWait([&] { made = communicateToDelegate(delegate, selector, args...); });
    return made;
}

inline bool communicateToDelegateOnMainThread(const std::shared_ptr<platform::Object>& delegate, const std::string& selector,
                                              const std::vector<platform::Value>& arguments = {}) {
    bool made = false;
    platform::MainLoop::main().postAndWait([&] { made = communicateToDelegate(delegate, selector, arguments); });
    return made;
}

// A deferred call of `selector` on the target with the arguments bound now (copied). With
// retainArguments the call keeps the target alive; without, it does nothing once the target died.
template <class T, class R, class... Params, class... Args>
std::function<void()> invocationWithTarget(const std::shared_ptr<T>& target, R (T::*selector)(Params...),
                                           bool retainArguments, Args... args) {
    if (retainArguments) {
        return [target, selector, args...]() mutable { ((*target).*selector)(args...); };
    }
    std::weak_ptr<T> weak = target;
    return [weak, selector, args...]() mutable {
        if (auto t = weak.lock()) ((*t).*selector)(args...);
    };
}
