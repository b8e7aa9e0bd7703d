/*
 * Turns the "discovery" object of one device into a DiscoveryState, checking each value on the
 * way. Reading starts from a default DiscoveryState, so a key that is absent keeps its default.
 * The first bad value or unknown key throws, so a caller gets either a fully checked state or
 * none. The Reader carries the device index only to name the device in those messages.
 */
#include "DiscoveryConfig.h"

#include "Net.h"

#include <stdexcept>
#include <string>

namespace mfpsim {

namespace {

class Reader {
public:
    explicit Reader(size_t index) : m_index(index) {}

    [[noreturn]] void wrong(const std::string& key, const std::string& what) const {
        throw std::runtime_error("mfpsim: fleet description: device " + std::to_string(m_index) + ": \"discovery." +
                                 key + "\" " + what);
    }

    std::string text(const nlohmann::json& v, const std::string& key) const {
        if (!v.is_string())
            wrong(key, "must be a text");
        return v.get<std::string>();
    }

    // Parses the text and formats the number again, so the state holds the address in the form
    // formatIPv4 writes.
    std::string address(const nlohmann::json& v, const std::string& key) const {
        std::string t = text(v, key);
        uint32_t a = 0;
        if (!net::parseIPv4(t, a))
            wrong(key, "must be a dotted-decimal IPv4 address");
        return net::formatIPv4(a);
    }

    DiscoveryState read(const nlohmann::json& j) const {
        if (!j.is_object())
            throw std::runtime_error("mfpsim: fleet description: device " + std::to_string(m_index) +
                                     ": \"discovery\" must be an object");
        DiscoveryState d;
        for (const auto& [key, value] : j.items()) {
            if (key == "answers") {
                if (!value.is_boolean())
                    wrong(key, "must be true or false");
                d.answers = value.get<bool>();
            } else if (key == "modelCode") {
                std::string t = text(value, key);
                // Checked before the conversion, so std::stoul below sees two hexadecimal digits
                // each time and cannot throw. "2023" becomes the bytes 0x20 and 0x23.
                if (t.size() != 4 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    wrong(key, "must be four hexadecimal digits (\"2023\")");
                d.modelCode = {static_cast<uint8_t>(std::stoul(t.substr(0, 2), nullptr, 16)),
                               static_cast<uint8_t>(std::stoul(t.substr(2, 2), nullptr, 16))};
            } else if (key == "model") {
                d.model = text(value, key);
                if (d.model.empty() || d.model.size() > 32)
                    wrong(key, "must be 1 to 32 bytes");
            } else if (key == "mask") {
                d.mask = address(value, key);
            } else if (key == "gateway") {
                d.gateway = address(value, key);
            } else if (key == "rebootDelayMs") {
                // The range is tested as long long before the value is narrowed to int; 500.0 is
                // refused too, being a floating-point number in JSON.
                if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 600000)
                    wrong(key, "must be an integer between 0 and 600000");
                d.rebootDelayMs = value.get<int>();
            } else {
                // A misspelt key would otherwise leave its setting at the default without a word.
                throw std::runtime_error("mfpsim: fleet description: device " + std::to_string(m_index) +
                                         ": unknown key \"discovery." + key + "\"");
            }
        }
        return d;
    }

private:
    size_t m_index;
};

}  // namespace

DiscoveryState readDiscoveryConfig(const nlohmann::json& j, size_t deviceIndex) { return Reader(deviceIndex).read(j); }

}  // namespace mfpsim
