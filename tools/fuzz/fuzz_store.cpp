// libFuzzer entry point over the local store's files: an input holds up to four documents, the
// queue, the ledger, the control file and the catalogue, each ended by a line "@@". They are put
// in a store folder, which is opened, read and paid from: every input is used or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Store.h"

namespace {
std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    // In memory where there is a memory file system: the store syncs every file it writes.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-store-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = std::filesystem::path(pattern) / "LocalStore";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder.parent_path(), ignored);
    });
    platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(std::make_shared<platform::ManualClock>(1000.0, 1797246000.0)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"queue.json", "ledger.json", "control.json", "catalogue.json"};
    std::size_t start = 0;
    for (const char* name : names) {
        std::size_t end = input.find("\n@@\n", start);
        const bool last = end == std::string::npos;
        platform::writeFileAtomically(folder / name, input.substr(start, last ? std::string::npos : end - start));
        if (last) break;
        start = end + 4;
    }
    auto store = std::make_shared<platform::LocalStore>(folder);
    platform::LocalStore::setShared(store);
    store->transactions();
    store->ledger();
    store->control("default");
    if (store->product("qv.gold.1000")) platform::PaymentQueue::defaultQueue().addPayment("qv.gold.1000", 1);
    for (const auto& t : store->transactions())
        if (t->state != platform::TransactionState::Purchasing) platform::PaymentQueue::defaultQueue().finishTransaction(t);
    platform::MainLoop::main().runUntilIdle();
    platform::LocalStore::setShared(nullptr);
    return 0;
}
