// libFuzzer entry point over the tutorial's step file: the input is the file, optionally followed
// by a line "@@" and the text every canned reply file it names reads as. The tutorial starts on
// it and is advanced step by step to its end (at most 64 steps), as the overlay's requests would;
// at each step the canned replies in force answer a few commands.
//
// Built like the battle-report target: the project's compiler and sanitizers, the game's
// libraries, libFuzzer's driver.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/tutorial/QVTutorial.h"
#include "game/tutorial/QVTutorialViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/QVCommand.h"
#include "services/XKMockedResponse.h"

#include "FuzzGame.h"

namespace {

std::string gSteps, gCanned;
std::filesystem::path gDataDir;

void answer(const char* service, const char* method, platform::Value params) {
    XKCommand command;
    command.serviceName = service;
    command.methodName = method;
    command.parameters = std::move(params);
    if (auto mock = XKMockedResponse::mockedResponseForCommand(command)) fuzzUse(mock->response);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzGameSetUp();
    // The resume point is kept in the user defaults: a data folder of the run's own.
    char dir[] = "/tmp/fuzz-tutorial-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    gDataDir = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gDataDir, ec);
    });
    platform::Paths::setDataDir(dir);
    platform::UserDefaults::resetStandard();
    qvRegisterTutorialClasses();
    XKMockedResponse::setAssetLookup([](const std::string& path) -> std::optional<std::string> {
        return path == QVTutorial::kStepFile ? gSteps : gCanned;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find("\n@@\n");
    gSteps = std::string(input.substr(0, split));
    gCanned = split == std::string_view::npos ? R"({"response": {"success": true}})" : std::string(input.substr(split + 4));
    {
        auto tutorial = QVTutorial::initWithScreenWidth(480, 320);
        tutorial->start();
        for (int i = 0; i < 64 && tutorial->isActive(); ++i) {
            fuzzUse(tutorial->allowedToTapHex(0, 0));
            answer("players.players", "sync", platform::Value(platform::Array{}));
            answer("towns.towns", "build", platform::Value(platform::Array{platform::Value(1), platform::Value("Factory")}));
            tutorial->advanceStepImmediately();
        }
    }
    // The finish's command and any a step sent are never sent here.
    for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
        for (const auto& batch : dispatch->operations()) batch->cancel();
    return 0;
}
