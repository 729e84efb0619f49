#pragma once
// Small text helpers of the application delegate: the query of an opened URL and the push token.
#include <string>

#include "platform/Value.h"

class QVAppDelegateSupport {
public:
    // "a=1&b&c=2=3": pieces split on "&", each on "="; a piece without "=" is skipped, parts
    // after the second are ignored, a later key overwrites an earlier one. Percent escapes are
    // read as UTF-8; a piece whose escapes do not make valid UTF-8 text is skipped.
    static platform::Dictionary parseQueryString(const std::string& query);

    // The push token the server expects: the token's bytes as lower-case hexadecimal.
    static std::string pushTokenFromData(const platform::Bytes& token);
    // A token given as text ("<0a1b 2c3d>"): "<" and ">" trimmed from both ends, spaces removed.
    static std::string pushTokenFromDescription(const std::string& text);
};
