// Service-pack files for tests: components by bit, the header and the check byte computed, with
// ways to spoil each of them.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ServicePackBuilder {
public:
    explicit ServicePackBuilder(uint32_t productId = 4501) : m_productId(productId) {}

    ServicePackBuilder& component(int bit, std::vector<uint8_t> data) {
        m_components[bit] = std::move(data);
        return *this;
    }
    // A component of `size` bytes of a pattern that differs from component to component.
    ServicePackBuilder& component(int bit, size_t size) {
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i * 13 + bit * 41 + (i >> 8));
        return component(bit, std::move(data));
    }
    // Announces `length` for `bit` whatever its data holds (present or not).
    ServicePackBuilder& announce(int bit, uint32_t length) {
        m_announced[bit] = length;
        return *this;
    }
    // Sets flag bits beyond the components given.
    ServicePackBuilder& flags(uint8_t extra) {
        m_extraFlags = extra;
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(38, 0);
        putLE32(out, 1, m_productId);
        uint8_t flags = m_extraFlags;
        for (const auto& [bit, data] : m_components)
            flags = static_cast<uint8_t>(flags | (1u << bit));
        out[5] = flags;
        for (int bit = 0; bit < 8; ++bit) {
            uint32_t length = 0;
            auto c = m_components.find(bit);
            if (c != m_components.end())
                length = static_cast<uint32_t>(c->second.size());
            auto a = m_announced.find(bit);
            if (a != m_announced.end())
                length = a->second;
            putLE32(out, 6 + 4 * bit, length);
        }
        for (const auto& [bit, data] : m_components)
            out.insert(out.end(), data.begin(), data.end());
        seal(out);
        return out;
    }

    void write(const std::string& path) const { writeBytes(path, bytes()); }

    static void seal(std::vector<uint8_t>& pack) {
        uint8_t sum = 0;
        for (size_t i = 1; i < pack.size(); ++i)
            sum = static_cast<uint8_t>(sum + pack[i]);
        if (!pack.empty())
            pack[0] = sum;
    }
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    static void putLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    uint32_t m_productId;
    uint8_t m_extraFlags = 0;
    std::map<int, std::vector<uint8_t>> m_components;
    std::map<int, uint32_t> m_announced;
};

}  // namespace testsupport
