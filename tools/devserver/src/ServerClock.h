#pragma once
// The server's clock: the machine's time moved by an offset that tests set or advance, so that
// every time a reply carries, and every timer of the game state, follows one clock.
#include <chrono>
#include <ctime>

namespace devserver {

class ServerClock {
public:
    // Whole seconds, as the replies carry them.
    long long now() const { return static_cast<long long>(std::time(nullptr)) + offset_; }
    // With the fraction, for the client's configuration call.
    double nowPrecise() const {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + static_cast<double>(offset_);
    }
    // From now on the clock reads `serverTime` and runs on from there.
    void set(long long serverTime) { offset_ = serverTime - static_cast<long long>(std::time(nullptr)); }
    void advance(long long seconds) { offset_ += seconds; }
    void reset() { offset_ = 0; }
    long long offset() const { return offset_; }

private:
    long long offset_ = 0;
};

}  // namespace devserver
