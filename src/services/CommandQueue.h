#pragma once
// What is left live of the older command queue: the per-command send type and timeout every game
// command is created with, and the persisted queue file "pcq.dat" that is loaded at start-up.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Object.h"
#include "services/XKJsonRemotingCall.h"
#include "platform/Value.h"

struct CommandQueueMetadataDelegate;
class XKCommand;

class CommandQueue : public platform::Object, public XKRemotingCallDelegate {
    PLATFORM_CLASS(CommandQueue)
public:
    static std::shared_ptr<CommandQueue> create();
    ~CommandQueue() override;

    bool isCommandSynchronousForService(const std::string& service, const std::string& method) const;
    // The stored send type, 1 (synchronous) when there is none.
    std::int32_t commandSendTypeForService(const std::string& service, const std::string& method) const;
    std::int32_t requestTimeoutForService(const std::string&, const std::string&) const { return 25; }
    bool displayingGameDownAlertView() const { return false; }
    bool displayingApiOutdatedAlertView() const { return false; }
    void clearLastTransactionStartTime();
    void resetSequenceNumber();
    // The once-per-second task: sends what is queued when it is due (nothing is, in the game).
    void onTimerTick();

    // The older road, which the game does not use: queueing, numbering, sending in batches of
    // remoting calls and reading their replies.
    void sendCommand(const std::shared_ptr<XKCommand>& command);
    void sendCommandWithCommandArray(const std::vector<std::shared_ptr<XKCommand>>& commands);
    void dispatchCommands(const std::vector<std::shared_ptr<XKCommand>>& commands);
    std::int32_t maxNumRetriesForService(const std::string&, const std::string&) const { return 1; }
    std::size_t queuedCount() const;
    void remotingCallDidFinishLoading(XKJsonRemotingCall& call, const platform::Value& reply) override;
    void remotingCallDidFailWithError(XKJsonRemotingCall& call, const std::optional<platform::Error>& error) override;
    static constexpr const char* kErrorDomain = "com.qv.rg";

    std::weak_ptr<CommandQueueMetadataDelegate> metadataDelegate;
    double sendInterval = 30.0;
    std::uint32_t numCommandsToTriggerSendThreshold = 25;
    double minTimeAllowedBetweenSends = 5.0;
    std::uint32_t maxAllowedCommandsInQueue = 150;
    platform::Array persistentCommands;  // as loaded at creation

private:
    void failQueued(const platform::Error& error);
    mutable std::recursive_mutex lock_;
    std::int32_t lastProcessedSequenceNumber_ = 0;
    double lastTransactionStartTime_ = 0;
    std::vector<std::shared_ptr<XKCommand>> queue_;
    std::vector<std::shared_ptr<XKCommand>> inFlight_;
    bool retrying_ = false;
    bool isServerRedirectNeeded_ = false;
    bool isRequestActive_ = false;
    std::int32_t numRetries_ = 0;
    std::map<std::string, std::map<std::string, std::int32_t>> serviceMethodToCommandSendType_;
};

// Sends one remoting call at a time for the older command queue.
class RGCommandDispatcher {
public:
    static RGCommandDispatcher& sharedInstance();
    // Builds the call: [session, commands] to BatchController.call (authenticate_iphone before
    // start-up completes); false when a call is already running.
    bool dispatch(const std::vector<std::shared_ptr<XKCommand>>& commands, const std::shared_ptr<CommandQueue>& queue);
    void finished() { running_.reset(); }
    static double timeoutForCommands(const std::vector<std::shared_ptr<XKCommand>>& commands, bool onWifi);

private:
    std::shared_ptr<XKJsonRemotingCall> running_;
};

// The older road's persisted unsent commands: command records as a list, AES-encrypted on disk.
class PersistentCommandQueue : public platform::Object {
    PLATFORM_CLASS(PersistentCommandQueue)
public:
    // Null when the kit setting turns the persistent queue off.
    static std::shared_ptr<PersistentCommandQueue> sharedInstance();

    // The stored records, or none (no file, or a file that cannot be read, which is then deleted).
    std::optional<platform::Array> loadPersistentCommandQueue();
    void clearPersistentCommandQueue();
    void sendPersistentCommands(const platform::Array& records);
    void removePersistentCommandsUpToSequenceNumber(std::int32_t n);
    std::filesystem::path pathForPersistentCommandQueue() const;
    bool savePersistentCommandQueue();
    void handleLoadError();
    std::string getAESKey() const;

    const platform::Array& commands() const { return list_; }

private:
    std::recursive_mutex mutex_;
    platform::Array list_;
};
