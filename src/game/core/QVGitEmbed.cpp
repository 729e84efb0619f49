/*
 * Reads the bundled commit text and cuts out its first line.
 */
#include "game/core/QVGitEmbed.h"

#include "platform/Bundle.h"

std::optional<std::string> QVGitEmbed::latestGitCommit() { return platform::Bundle::main().contentsOfResource("latest_git_commit"); }

std::optional<std::string> QVGitEmbed::latestGitCommitSHA() {
    auto text = latestGitCommit();
    if (!text) return std::nullopt;
    // Without a newline the whole text is kept.
    return text->substr(0, text->find('\n'));
}
