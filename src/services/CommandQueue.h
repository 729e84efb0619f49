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

#include "platform/Object.h"
#include "platform/Value.h"

struct CommandQueueMetadataDelegate;

class CommandQueue : public platform::Object {
    PLATFORM_CLASS(CommandQueue)
public:
    static std::shared_ptr<CommandQueue> create();

    bool isCommandSynchronousForService(const std::string& service, const std::string& method) const;
    // The stored send type, 1 (synchronous) when there is none.
    std::int32_t commandSendTypeForService(const std::string& service, const std::string& method) const;
    std::int32_t requestTimeoutForService(const std::string&, const std::string&) const { return 25; }
    bool displayingGameDownAlertView() const { return false; }
    bool displayingApiOutdatedAlertView() const { return false; }
    void clearLastTransactionStartTime();
    void resetSequenceNumber();

    std::weak_ptr<CommandQueueMetadataDelegate> metadataDelegate;
    double sendInterval = 30.0;
    std::uint32_t numCommandsToTriggerSendThreshold = 25;
    double minTimeAllowedBetweenSends = 5.0;
    std::uint32_t maxAllowedCommandsInQueue = 150;
    platform::Array persistentCommands;  // as loaded at creation

private:
    mutable std::mutex lock_;
    std::int32_t lastProcessedSequenceNumber_ = 0;
    double lastTransactionStartTime_ = 0;
    std::map<std::string, std::map<std::string, std::int32_t>> serviceMethodToCommandSendType_;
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
