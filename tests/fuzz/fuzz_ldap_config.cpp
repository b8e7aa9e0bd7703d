// The LDAP server configuration reader on arbitrary bytes: every length word and record length
// comes from the file. A file it accepts must write back and read again to the same list.
#include "core/ldap/LdapServerConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class ReversingSealer : public orvane::SecretSealer {
public:
    std::optional<std::string> seal(const orvane::SecretText& clear, std::string*) override {
        return "k:" + std::string(clear.view().rbegin(), clear.view().rend());
    }
    std::optional<orvane::SecretText> open(const std::string& sealed) override {
        if (sealed.compare(0, 2, "k:") != 0)
            return std::nullopt;
        return std::string(sealed.rbegin(), sealed.rend() - 2);
    }
    size_t sealedLength(size_t n) const override { return n + 2; }
};

bool sameTexts(const orvane::LdapServerConfig& a, const orvane::LdapServerConfig& b) {
    return a.m_strServerName == b.m_strServerName && a.m_strAccount == b.m_strAccount &&
           a.m_strPassword == b.m_strPassword && a.attributeNames() == b.attributeNames() &&
           a.m_bPasswordUnreadable == b.m_bPasswordUnreadable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReversingSealer sealer;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const orvane::LdapConfigRead r = orvane::DecodeLdapConfig(bytes, &sealer);
    if (!r.ok) {
        if (!r.servers.empty() || r.error.empty())
            std::abort();
        return 0;
    }
    for (const auto& s : r.servers)
        for (const std::string& t : {s.m_strServerName, s.m_strAccount, s.m_strNameAttribute, s.m_strFaxAttribute})
            if (t.size() > orvane::LDAP_TEXT_MAX || t.find('\0') != std::string::npos)
                std::abort();
    std::string written;
    if (!orvane::EncodeLdapConfig(r.servers, sealer, written).ok)
        return 0;  // a password too long to seal: refused, never written in clear
    const orvane::LdapConfigRead again = orvane::DecodeLdapConfig(written, &sealer);
    if (!again.ok || again.servers.size() != r.servers.size())
        std::abort();
    for (size_t i = 0; i < r.servers.size(); ++i)
        if (!sameTexts(r.servers[i], again.servers[i]))
            std::abort();
    return 0;
}
