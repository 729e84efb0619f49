#pragma once
// Which of the languages the server offers the game speaks: the one matching the user's first
// preferred language, else American English.
#include <string>
#include <vector>

// `offered`: locale codes separated by single spaces ("en-US fr-FR"). `preferred`: the user's
// languages, most preferred first. With `testLocalization` the answer is the test locale "leet".
std::string qvBestFitLanguage(const std::string& offered, const std::vector<std::string>& preferred,
                              bool testLocalization);

// The same for this user: the platform's preferred languages and the "test_localization" switch
// of the user defaults (any value turns it on).
std::string qvBestFitLanguage(const std::string& offered);
