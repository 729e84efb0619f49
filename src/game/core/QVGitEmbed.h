#pragma once
// The commit the build was made from, as the build wrote it into the bundle ("latest_git_commit").
#include <optional>
#include <string>

class QVGitEmbed {
public:
    // The resource's text; nothing when the build had no git to ask.
    static std::optional<std::string> latestGitCommit();
    // Its first line.
    static std::optional<std::string> latestGitCommitSHA();
};
