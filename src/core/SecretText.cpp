/*
 * Keeps a text in a block from libsodium that is wiped whenever the text is cleared, replaced or
 * freed. Changes to the text go through reserve, which allocates or grows the block, and release,
 * which frees it. A null m_data is an empty text without a block, and m_capacity leaves out the
 * byte for the ending zero. Failure to set up the library or get memory ends in std::bad_alloc,
 * never in ordinary memory being used instead.
 */
#include "core/SecretText.h"

#include <sodium.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <ostream>

namespace orvane {

namespace {

// Counts blocks, not objects: reserve adds one, release takes one off, and a move leaves the count
// alone because the block only changes hands.
std::atomic<size_t> g_liveBuffers{0};

bool sodiumReady() {
    // Runs once even with several threads; sodium_init gives 1 when the library was already set
    // up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

void KeepSecretsFromDumps() {
#if defined(__linux__)
    static std::atomic<bool> done{false};
    if (!done.exchange(true))
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

SecretText::SecretText(const char* text) {
    assign(text ? text : "", text ? std::strlen(text) : 0);
}
SecretText::SecretText(const std::string& text) {
    assign(text.data(), text.size());
}
SecretText::SecretText(const char* data, size_t size) {
    assign(data, size);
}
SecretText::SecretText(const SecretText& other) {
    assign(other.c_str(), other.m_size);
}
SecretText::SecretText(SecretText&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
    // Without this, both destructors would free the same block.
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other)
        assign(other.c_str(), other.m_size);
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    return *this;
}

SecretText::~SecretText() {
    release();
}

SecretText SecretText::Zeroed(size_t size) {
    SecretText t;
    // reserve zeroes the whole new block, so these bytes and the ending zero need no further
    // writing.
    t.reserve(size);
    t.m_size = size;
    return t;
}

const char* SecretText::c_str() const {
    return m_data ? m_data : "";
}

char* SecretText::data() {
    // Gives even an empty text a block, so the pointer returned is never null.
    reserve(m_size);
    return m_data;
}

void SecretText::release() {
    if (!m_data)
        return;
    // sodium_free wipes the memory, unlocks it and gives it back with its guard pages.
    sodium_free(m_data);
    m_data = nullptr;
    m_size = m_capacity = 0;
    --g_liveBuffers;
}

// Memory of sodium_malloc: locked (sodium_mlock, so never in swap), marked to stay out of core
// dumps, between guard pages; grown by moving to a new block and wiping the old one.
void SecretText::reserve(size_t capacity) {
    if (m_data && capacity <= m_capacity)
        return;
    if (!sodiumReady())
        throw std::bad_alloc();
    // Doubling keeps repeated push_back cheap: capacity starts at 31, and the 32nd character moves
    // the text to a block of 62.
    const size_t grown = std::max<size_t>({capacity, m_capacity * 2, 31});
    auto* fresh = static_cast<char*>(sodium_malloc(grown + 1));
    if (!fresh)
        throw std::bad_alloc();
    // Called before the text is copied in, so dumps are already off when the block first holds a
    // secret.
    KeepSecretsFromDumps();
    sodium_memzero(fresh, grown + 1);
    ++g_liveBuffers;
    // release sets m_size to 0, so the size is saved first and put back afterwards.
    const size_t size = m_size;
    if (m_data)
        std::memcpy(fresh, m_data, m_size);
    release();
    m_data = fresh;
    m_size = size;
    m_capacity = grown;
}

void SecretText::clear() {
    if (m_data)
        sodium_memzero(m_data, m_capacity + 1);
    m_size = 0;
}

void SecretText::assign(const char* data, size_t size) {
    if (size == 0) {
        clear();
        return;
    }
    // The clear() below would wipe the source before it was copied, as when a text is assigned its
    // own last three characters.
    if (data >= c_str() && data < c_str() + m_size) {
        // A part of itself: through a copy of its own kind.
        SecretText part(data, size);
        *this = std::move(part);
        return;
    }
    clear();
    reserve(size);
    std::memcpy(m_data, data, size);
    m_data[size] = '\0';
    m_size = size;
}

void SecretText::push_back(char c) {
    reserve(m_size + 1);
    m_data[m_size++] = c;
    m_data[m_size] = '\0';
}

SecretText SecretText::first(size_t n) const {
    // An n beyond the end gives the whole text.
    return SecretText(c_str(), std::min(n, m_size));
}

size_t SecretText::LiveBuffers() {
    return g_liveBuffers.load();
}

bool operator==(const SecretText& a, const SecretText& b) {
    // Compares by length and bytes, so zero bytes inside a text count.
    return a.view() == b.view();
}
bool operator==(const SecretText& a, std::string_view b) {
    return a.view() == b;
}

void PrintTo(const SecretText& text, std::ostream* out) {
    *out << "(a secret of " << text.size() << " bytes)";
}

void WipeBytes(void* data, size_t size) {
    if (data && size)
        sodium_memzero(data, size);
}

void WipeString(std::string& text) {
    // Goes by capacity, not size, since a string made shorter can still hold the end of its older
    // text.
    if (text.capacity() > 0)
        sodium_memzero(&text[0], text.capacity());
    text.clear();
}

}  // namespace orvane
