// A SecretSealer for tests: seals by reversing the text behind a tag of its own key, opens only
// its own key's texts, and can be broken (no key to be had).
#pragma once

#include "core/Secrets.h"

#include <optional>
#include <string>

namespace testsupport {

class TaggedSealer : public orvane::SecretSealer {
public:
    explicit TaggedSealer(std::string key = "K1") : m_key(std::move(key)) {}
    std::optional<std::string> seal(const orvane::SecretText& clear, std::string* error) override {
        if (m_broken) {
            if (error)
                *error = "no key";
            return std::nullopt;
        }
        return m_key + ":" + std::string(clear.view().rbegin(), clear.view().rend());
    }
    std::optional<orvane::SecretText> open(const std::string& sealed) override {
        if (sealed.compare(0, m_key.size() + 1, m_key + ":") != 0)
            return std::nullopt;
        const std::string body = sealed.substr(m_key.size() + 1);
        return std::string(body.rbegin(), body.rend());
    }
    size_t sealedLength(size_t n) const override { return m_key.size() + 1 + n; }
    bool m_broken = false;

private:
    std::string m_key;
};

}  // namespace testsupport
