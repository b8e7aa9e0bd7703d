// The one IPv4 parser: which texts are addresses, which only look like them, and the server
// fields that must hold a strict one.
#include "core/IPAddress.h"
#include "core/ldap/LdapServerConfig.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(IPAddress, StrictTextsAndWhatTheyRead) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"192.168.1.20", 0xC0A80114},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"10.0.0.9", 0x0A000009},
        {"127.0.1.100", 0x7F000164},
        // The C library's other forms: fewer parts, octal and hexadecimal parts.
        {"1.2.3", std::nullopt},
        {"127.1", std::nullopt},
        {"2130706433", std::nullopt},
        {"127.060.0.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1.2.3.00", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        // Anything else around or inside.
        {"", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..2.3", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.1000", std::nullopt},
        {"1.2.3.x", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.4\n", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.2.3.4/24", std::nullopt},
        {"1.2.3.4:80", std::nullopt},
        {"notanip", std::nullopt},
        {"１.2.3.4", std::nullopt},  // a full-width digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIPText(c.text), c.value);
        EXPECT_EQ(IsIPText(c.text), c.value.has_value());
        // A strict address has one text: the one written back.
        if (c.value) {
            EXPECT_EQ(FormatIPText(*c.value), c.text);
        }
    }
    EXPECT_EQ(NotAnIPText("1.2.3"), "not an IPv4 address: 1.2.3");
}

TEST(IPAddress, PartsOfTheFourFieldControl) {
    for (const char* good : {"0", "7", "10", "99", "100", "255"})
        EXPECT_TRUE(ParseIPTextPart(good)) << good;
    for (const char* bad : {"", "00", "007", "01", "256", "1000", " 1", "1 ", "x", "-1"})
        EXPECT_FALSE(ParseIPTextPart(bad)) << '"' << bad << '"';
    EXPECT_EQ(ParseIPTextPart("255"), std::optional<uint8_t>(255));
}

TEST(IPAddress, WhatLooksLikeAnAddress) {
    for (const char* text :
         {"1.2.3", "1.2.3.4", "1", "127.060.0.1", "0x7f.1", "0X7F.0.0.1", "1.2.3.4.5", "1.2.3.", "1..2", "0x"})
        EXPECT_TRUE(LooksLikeIPText(text)) << text;
    for (const char* text :
         {"", "ldap.example.com", "host1", "1.2.3.example", "1e100.net", "a.1.2.3", "::1", "1.2.3.4a", "0xg.1"})
        EXPECT_FALSE(LooksLikeIPText(text)) << text;
}

TEST(IPAddress, ServerFieldsThatNameAnAddressMustNameAStrictOne) {
    struct Case {
        const char* server;
        const char* refused;  // the host refused, or null
    } cases[] = {
        {"ldap.example.com", nullptr},
        {"ldap.example.com:389", nullptr},
        {"10.1.2.3", nullptr},
        {"10.1.2.3:389", nullptr},
        {"ldap://10.1.2.3:389/", nullptr},
        {"ldaps://user@10.1.2.3", nullptr},
        {"[::1]:389", nullptr},
        {"::1", nullptr},
        {"ldap://[fe80::1]/", nullptr},
        {"ldapi://%2Fvar%2Frun%2Fslapd.sock", nullptr},
        {"ldap://a.example.com ldap://10.0.0.1", nullptr},
        {"1.2.3", "1.2.3"},
        {"1.2.3:389", "1.2.3"},
        {"127.060.0.1", "127.060.0.1"},
        {"ldap://0x7f.1:389/dc=x", "0x7f.1"},
        {"ldaps://admin@01.2.3.4/", "01.2.3.4"},
        {"ldap://a.example.com ldap://10.1", "10.1"},
        {"  1.2.3.4.5  ", "1.2.3.4.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const std::optional<std::string> problem = ServerAddressProblem(c.server);
        if (c.refused)
            EXPECT_EQ(problem, std::optional<std::string>(NotAnIPText(c.refused)));
        else
            EXPECT_FALSE(problem) << *problem;
    }
}
