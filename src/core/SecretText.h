// A secret in clear in memory (a directory password between the file or the user and the
// logon): held in memory of its own that is locked (never swapped out), left out of core
// dumps and wiped when the text changes or goes, never in a std::string. While a process holds
// one, it makes no core dump at all and other processes of the user cannot read its memory
// (PR_SET_DUMPABLE 0); it stays so for the rest of the run, since the libraries the secret
// passes through (the directory client's request buffers) keep copies of their own that no one
// wipes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace orvane {

class SecretText {
  public:
    SecretText() = default;
    // From texts that the caller wipes itself (WipeString) where they held a secret.
    SecretText(const char* text);  // NOLINT: a literal is a text like any other
    SecretText(const std::string& text);
    SecretText(const char* data, size_t size);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    // size zero bytes, to be written through data() (a decryption's output).
    static SecretText Zeroed(size_t size);

    const char* c_str() const;  // zero-terminated; "" when empty
    const char* data() const { return c_str(); }
    char* data();
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {c_str(), m_size}; }

    // Wipes the text; the memory stays the text's own until it goes.
    void clear();
    void assign(const char* data, size_t size);
    void push_back(char c);
    // The first n characters (the field's 259).
    SecretText first(size_t n) const;

    // How many texts hold memory of their own now (for the tests).
    static size_t LiveBuffers();

  private:
    void reserve(size_t capacity);
    void release();

    char* m_data = nullptr;  // capacity + 1 bytes, zero-terminated
    size_t m_size = 0;
    size_t m_capacity = 0;
};

bool operator==(const SecretText& a, const SecretText& b);
bool operator==(const SecretText& a, std::string_view b);
inline bool operator==(std::string_view a, const SecretText& b) {
    return b == a;
}
inline bool operator!=(const SecretText& a, const SecretText& b) {
    return !(a == b);
}
inline bool operator!=(const SecretText& a, std::string_view b) {
    return !(a == b);
}
inline bool operator==(const SecretText& a, const char* b) {
    return a == std::string_view(b);
}
inline bool operator!=(const SecretText& a, const char* b) {
    return !(a == b);
}
inline bool operator==(const SecretText& a, const std::string& b) {
    return a == std::string_view(b);
}
inline bool operator!=(const SecretText& a, const std::string& b) {
    return !(a == b);
}

// What a test failure shows of a secret: its length only.
void PrintTo(const SecretText& text, std::ostream* out);

// Wipes a std::string that held a secret (its whole buffer), then empties it.
void WipeString(std::string& text);
// Wipes bytes that held a secret (a buffer of another library's type).
void WipeBytes(void* data, size_t size);

// No core dumps and no reading of this process's memory by the user's other processes from here
// on (PR_SET_DUMPABLE 0 on Linux). SecretText calls it when it first holds a text.
void KeepSecretsFromDumps();

}  // namespace orvane
