/*
 * Encrypts texts into base64 and back under a key that is read from its file anew for each call.
 * seal() makes the key file on first use, while open() needs one that exists. The sealed form is
 * the nonce, then the MAC and ciphertext, all base64 encoded. sealedLength() works out that size
 * without sealing, so a change of layout touches all three.
 */
#include "platform/Secrets.h"

#include "fileio.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::platform {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool sodiumReady() {
    // The static makes the library start once, even with several threads. sodium_init() gives 1
    // when it was started before, so anything from 0 up counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool readAll(int fd, unsigned char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, out + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file before the buffer is full, so a short key fails here.
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;  // exactly the key, nothing after it
}

// 1 key read, 0 no key file, -1 a key file that cannot be read or is not a key.
int readKey(const std::string& path, Key& key, std::string* error) {
    // Non-blocking for the open: a FIFO in the key's place would hold it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is the one case that lets seal() make a key. Any other failure, such as
        // ELOOP from a symbolic link, gives -1 and stops it.
        if (errno == ENOENT)
            return 0;
        if (error)
            *error = "cannot open the key file " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Checked left to right, so nothing is read before the file is known to be regular. With a
    // 32-byte key, files of 31 and of 33 bytes both fail.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, key.data(), key.size());
    ::close(fd);
    if (!ok) {
        if (error)
            *error = "the key file " + path + " is damaged";
        return -1;
    }
    return 1;
}

// Makes a new key and puts it in place; when another process was first, its key is used.
bool createKey(const std::string& folder, const std::string& path, Key& key, std::string* error) {
    fileio_make_folders(folder.c_str(), 0777);  // a folder that cannot be made shows below
    std::string pattern = folder + "/.key-XXXXXX";
    // A writable, null-terminated buffer, from which the link and unlink below take the temporary
    // file's name.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    randombytes_buf(key.data(), key.size());
    int stage = 0;
    const int written = fileio_write_temp(name.data(), 0600, key.data(), key.size(), &stage);
    if (written != 0 && stage == FILEIO_AT_CREATE) {
        if (error)
            *error = "cannot create the key file in " + folder + ": " + std::strerror(written);
        return false;
    }
    // A link puts the complete file in place and fails when a key exists already.
    const int linked = written != 0 ? written : fileio_link_new(name.data(), path.c_str());
    // After a link the file has two names, and dropping this one leaves the key under path. After
    // a failed link it removes the unused copy.
    if (written == 0)
        ::unlink(name.data());
    if (linked == 0)
        return true;
    // The read overwrites the random bytes made above, so both processes seal with the same key.
    if (written == 0 && linked == EEXIST)
        return readKey(path, key, error) == 1;
    if (error)
        *error = "cannot create the key file " + path + ": " + std::strerror(linked);
    return false;
}

}  // namespace

SodiumSecretSealer::SodiumSecretSealer(std::string folder) : m_folder(std::move(folder)) {}

std::string SodiumSecretSealer::keyFile() const { return m_folder + "/" + SECRET_KEY_FILE_NAME; }

size_t SodiumSecretSealer::sealedLength(size_t clearLength) const {
    // The macro counts the terminating null, hence the minus one. For 10 clear bytes: 24 + 16 + 10
    // = 50 bytes, 68 characters of base64.
    return sodium_base64_ENCODED_LEN(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clearLength,
                                     sodium_base64_VARIANT_ORIGINAL) -
           1;
}

std::optional<std::string> SodiumSecretSealer::seal(const SecretText& clear, std::string* error) {
    if (!sodiumReady()) {
        if (error)
            *error = "the cryptography library cannot start";
        return std::nullopt;
    }
    KeyHolder k;
    const int found = readKey(keyFile(), k.key, error);
    if (found < 0 || (found == 0 && !createKey(m_folder, keyFile(), k.key, error)))
        return std::nullopt;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    // The same key serves many texts, and secretbox must not meet a nonce twice under one key.
    // Sealing the same text again therefore gives a different result.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, k.key.data());
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // Drops the terminating null that sodium_bin2base64 wrote into the last place.
    text.resize(text.size() - 1);
    return text;
}

std::optional<SecretText> SodiumSecretSealer::open(const std::string& sealed) {
    if (!sodiumReady())
        return std::nullopt;
    std::vector<unsigned char> box(sealed.size());
    size_t length = 0;
    // Decoded bytes never outnumber their base64 characters, so the buffer is large enough. The
    // length check keeps the subtraction below from wrapping; exactly 40 bytes is a sealed empty
    // text.
    if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    KeyHolder k;
    // A missing key fails too: a new one could not open what an earlier key sealed.
    if (readKey(keyFile(), k.key, nullptr) != 1)
        return std::nullopt;
    // Opened straight into the secret's own memory.
    SecretText clear = SecretText::Zeroed(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    // The MAC is checked first, so a changed text or a different key ends in nullopt.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES, length - crypto_secretbox_NONCEBYTES,
                                   box.data(), k.key.data()) != 0)
        return std::nullopt;
    return clear;
}

}  // namespace orvane::platform
