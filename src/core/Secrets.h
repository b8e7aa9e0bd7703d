// The seam through which the core protects short secrets at rest (the LDAP servers' passwords
// in the installation folder). The platform seals them with a key of the user's own; the core
// only stores and hands back the sealed text.
#pragma once

#include "core/SecretText.h"

#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

class SecretSealer {
public:
    virtual ~SecretSealer() = default;
    // The clear text sealed as printable ASCII (no zero byte, no line break). Nothing when it
    // cannot be sealed (no key can be had); *error then says why.
    virtual std::optional<std::string> seal(const SecretText& clear, std::string* error) = 0;
    // The clear text; nothing when the text was sealed under another key or is damaged.
    virtual std::optional<SecretText> open(const std::string& sealed) = 0;
    // The length of the sealed text of a clear text of clearLength bytes.
    virtual size_t sealedLength(size_t clearLength) const = 0;
};

}  // namespace orvane
