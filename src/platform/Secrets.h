// Secrets at rest: libsodium's secretbox (XSalsa20-Poly1305) under a key of the user's own,
// kept in the settings folder in a file of mode 0600 that is created with that mode. A text
// sealed by another user or on another machine does not open; nothing else can tell.
#pragma once

#include "core/Secrets.h"

#include <string>

namespace orvane::platform {

class SodiumSecretSealer : public SecretSealer {
public:
    // folder: where the key file lives (QtSettingsStore::folder()).
    explicit SodiumSecretSealer(std::string folder);

    std::optional<std::string> seal(const SecretText& clear, std::string* error) override;
    std::optional<SecretText> open(const std::string& sealed) override;
    size_t sealedLength(size_t clearLength) const override;

    std::string keyFile() const;

private:
    std::string m_folder;
};

constexpr const char* SECRET_KEY_FILE_NAME = "Orvane-secret.key";

}  // namespace orvane::platform
