#pragma once
// The operator's own device credentials (Log In).

#include <optional>
#include <string>

// The operator's own credentials; each may be absent.
struct OvexCredentials {
    std::optional<std::string> mLogin;
    std::optional<std::string> mPassword;
    std::optional<std::string> mEnablePassword;

    // Overwrites the texts with zero bytes before dropping them.
    void Clear();
};

// Overwrites a secret text with zero bytes and empties it.
void WipeSecret(std::string& text);
