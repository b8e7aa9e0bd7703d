// Firmware and data images: padding to the block size, the trailer with its byte sum, the
// check before an upload and reading the trailer back.
#include "image.h"

#include "devxfer.h"
#include "fileio.h"
#include "transport.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace devxfer {

// ---- files ----

InputFile::~InputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// With forWriting the open asks for read and write access, so a file that may not be written is
// refused here, before any work is done on it; the methods below still only read. The members are
// set last, so a failed open leaves the object as it was.
bool InputFile::open(const char* path, bool forWriting) {
    if (!path)
        return false;
    int fd = ::open(path, (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // fstat looks at the descriptor already open, so the check covers the very file that will be
    // read, whatever happens to the path meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // O_NONBLOCK only kept the open itself from hanging on a FIFO; regular files ignore it.
    m_fd = fd;
    // A snapshot: readExact measures against this length, while readAt goes by what the file holds
    // at the time of the read.
    m_size = static_cast<uint64_t>(st.st_size);
    m_mode = static_cast<unsigned>(st.st_mode & 07777);
    return true;
}

// Returns the number of bytes read, which is below len only when the file ends first, or -1 on a
// failure, even if some bytes had already arrived.
long long InputFile::readAt(uint64_t offset, void* data, size_t len) const {
    if (m_fd < 0 || offset > static_cast<uint64_t>(LLONG_MAX))
        return -1;
    auto* p = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < len) {
        ssize_t r = ::pread(m_fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<long long>(done);
}

bool InputFile::readExact(uint64_t offset, void* data, size_t len) const {
    // Subtracting instead of adding keeps huge offsets from wrapping. In a file of 100 bytes, 4
    // bytes at 96 pass (4 <= 4) and 4 bytes at 97 do not (4 > 3).
    if (offset > m_size || len > m_size - offset)
        return false;
    // The comparison still matters after the range check: a file shortened since the open gives a
    // short count.
    return readAt(offset, data, len) == static_cast<long long>(len);
}

namespace {

// Rewriting through a symbolic link must change the file it points to, not replace the link.
std::string resolveTarget(const std::string& target) {
    char* followed = nullptr;
    if (fileio_follow_symlinks(target.c_str(), &followed) != 0)
        return target;
    std::string resolved(followed);
    std::free(followed);
    return resolved;
}

}  // namespace

// The link is resolved before the temporary name is derived from the target, so both names share
// one directory and the final rename stays within it.
ReplacementFile::ReplacementFile(std::string target) : m_target(resolveTarget(target)) {}

// A descriptor still open here means commit() was never reached. Any early return or exception
// after create() therefore drops the temporary file and leaves the target untouched.
ReplacementFile::~ReplacementFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

bool ReplacementFile::create(int keepMode) {
    if (m_fd >= 0)
        return false;
    // Created with 0666 (less the umask, unlike mkstemp's owner-only 0600) so that a new file
    // gets the usual permissions.
    std::string name = m_target + ".tmpXXXXXX";
    int fd = -1;
    if (fileio_create_unique(name.data(), 0666, &fd) != 0)
        return false;
    if (keepMode >= 0 && ::fchmod(fd, static_cast<mode_t>(keepMode)) != 0) {
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    m_fd = fd;
    m_temp = name;
    m_appendAt = 0;
    return true;
}

bool ReplacementFile::writeAt(uint64_t offset, const void* data, size_t len) {
    return m_fd >= 0 && fileio_pwrite_all(m_fd, offset, data, len) == 0;
}

bool ReplacementFile::append(const void* data, size_t len) {
    if (!writeAt(m_appendAt, data, len))
        return false;
    // Only append() moves this position; writeAt() and setLength() leave it alone.
    m_appendAt += len;
    return true;
}

bool ReplacementFile::appendRest(const InputFile& source, uint64_t from) {
    std::vector<unsigned char> chunk(64 * 1024);
    for (uint64_t at = from; at < source.size();) {
        long long got = source.readAt(at, chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;  // the file shrank meanwhile: what is there has been copied
        if (!append(chunk.data(), static_cast<size_t>(got)))
            return false;
        at += static_cast<uint64_t>(got);
    }
    return true;
}

bool ReplacementFile::setLength(uint64_t length) {
    return m_fd >= 0 && length <= static_cast<uint64_t>(LLONG_MAX) &&
           ::ftruncate(m_fd, static_cast<off_t>(length)) == 0;
}

bool ReplacementFile::commit() {
    if (m_fd < 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    return fileio_commit_replace(fd, m_temp.c_str(), m_target.c_str(), nullptr) == 0;
}

// Turns an exhausted memory into a return value that callers can report as XFER_ERR_MEMORY.
// Contents the buffer already had are overwritten with zeros too.
bool allocateZeroed(std::vector<unsigned char>& buffer, size_t size) {
    try {
        buffer.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Returns 0 on success, otherwise the error code for the caller to pass on. A longer file is
// accepted and its remainder ignored; a shorter one is an error.
int readLeadingBytes(const char* path, size_t size, std::vector<unsigned char>& buffer) {
    InputFile in;
    if (!in.open(path))
        return XFER_ERR_FILE;
    if (!allocateZeroed(buffer, size))
        return XFER_ERR_MEMORY;
    return in.readAt(0, buffer.data(), size) == static_cast<long long>(size) ? 0 : XFER_ERR_FILE;
}

uint32_t byteSum(const unsigned char* data, size_t len) {
    // Sixteen 16-bit lanes over blocks of 4096 bytes: a lane takes 256 bytes of at most 255
    // (65,280) before it is folded into the sum, so it never overflows, and the compiler turns
    // the inner loop into vector adds. A 3 MiB image is checked at memory speed.
    constexpr size_t kLanes = 16;
    constexpr size_t kBlock = 4096;
    uint32_t sum = 0;
    size_t i = 0;
    // The subtraction cannot wrap, because i advances only when a full block was left. Of 5,000
    // bytes, 4,096 go through the lanes and the last 904 are added singly below.
    for (; len - i >= kBlock; i += kBlock) {
        uint16_t lanes[kLanes] = {};
        for (size_t k = 0; k < kBlock; k += kLanes)
            for (size_t j = 0; j < kLanes; ++j)
                lanes[j] = static_cast<uint16_t>(lanes[j] + data[i + k + j]);
        for (uint16_t lane : lanes)
            sum += lane;
    }
    for (; i < len; ++i)
        sum += data[i];
    return sum;
}

// 0 means that the kind has no whole-image check, as for 3 and 5; callers must test for it before
// using the size.
size_t imageCheckBlock(int kind) {
    switch (kind) {
    case 0: return 1048576;
    case 1: return 3145728;
    case 2: return kImageKind2Block;
    case 4: return 491520;
    default: return 0;
    }
}

bool imageCheckName(int kind, const char* fileName) {
    const char* ext = nullptr;
    switch (kind) {
    case 0: ext = "axf"; break;
    case 1:
    case 4: ext = "bin"; break;
    case 2: ext = "fsh"; break;
    default: return false;
    }
    if (!fileName)
        return false;
    // Only the last three characters count, in either case; no dot is required before them.
    size_t n = std::strlen(fileName);
    return n >= 3 && ::strcasecmp(fileName + n - 3, ext) == 0;
}

// Only the first block is judged; bytes after it are ignored. Outside kind 2, the last four bytes
// must hold the big-endian sum of everything before them, which is where addCheckSum puts it.
bool imageCheckPasses(int kind, const unsigned char* image, size_t size) {
    const size_t block = imageCheckBlock(kind);
    if (block == 0 || size < block)
        return false;
    if (kind == 2) {
        static constexpr char kMark[] = "ZD1051";
        if (std::memcmp(image, kMark, sizeof kMark - 1) != 0)
            return false;
        // The sum wraps at 16 bits: words 0xFFFF and 0xAAAB add up to 0x1AAAA, which is kept as
        // 0xAAAA. The block size must be even, or the last word would reach past it.
        uint16_t sum = 0;
        for (size_t i = 0; i < block; i += 2)
            sum = static_cast<uint16_t>(sum + getBE16(image + i));
        return sum == 0xAAAA;
    }
    return byteSum(image, block - 4) == getBE32(image + block - 4);
}

namespace {

constexpr size_t kRecordSize = 128;
constexpr size_t kRecordCount = 31;
constexpr size_t kRecordImageSize = kRecordSize * kRecordCount;  // 3,968
constexpr size_t kRecordSumSize = 4;
constexpr size_t kWordSize = 4;

// The trailer is the part at the end of the block that data may not enter: 12 bytes for check
// word, extra word and sum, 8 without the extra word, 0 when there is no trailer.
struct Layout {
    size_t block;
    size_t trailer;
};

// Block and trailer of an image that AddCheckSum prepares.
Layout addLayout(int kind) {
    // No kind is refused here: those without a case, 1 among them, get the 3 MiB layout.
    switch (kind) {
    case 0: return {1048576, 12};
    case 3: return {262144, 8};
    case 4: return {491520, 12};
    case 5: return {kRecordImageSize, 0};
    default: return {3145728, 12};
    }
}

bool takesExtra(int kind) { return kind == 0 || kind == 4; }

bool endsWith(const char* name, const char* ext, bool ignoreCase) {
    size_t n = std::strlen(name);
    size_t e = std::strlen(ext);
    // Must precede the comparison, which would otherwise start before the beginning of the name.
    if (n < e)
        return false;
    return ignoreCase ? ::strcasecmp(name + n - e, ext) == 0 : std::strcmp(name + n - e, ext) == 0;
}

// Replaces the file with a gzip stream of its contents (what the external gzip tool of the
// old toolchain produced under the same name).
bool gzipFileInPlace(const char* path) {
    InputFile in;
    if (!in.open(path)) {
        setError(XFER_ERR_FILE);
        return false;
    }
    z_stream zs{};
    // Adding 16 to the window bits (15, the largest window) makes zlib write a gzip header and
    // trailer instead of its own.
    int rc = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        setError(rc == Z_MEM_ERROR ? XFER_ERR_MEMORY : XFER_ERR_FILE);
        return false;
    }
    // Declared only once the initialisation has succeeded, so each later way out of the function
    // releases the zlib state exactly once.
    struct StreamEnd {
        z_stream& z;
        ~StreamEnd() { deflateEnd(&z); }
    } streamEnd{zs};

    std::vector<unsigned char> input, output;
    if (!allocateZeroed(input, 64 * 1024) || !allocateZeroed(output, 64 * 1024)) {
        setError(XFER_ERR_MEMORY);
        return false;
    }
    ReplacementFile out(path);
    if (!out.create(static_cast<int>(in.mode()))) {
        setError(XFER_ERR_FILE);
        return false;
    }
    uint64_t at = 0;
    for (bool last = false; !last;) {
        long long got = in.readAt(at, input.data(), input.size());
        if (got < 0) {
            setError(XFER_ERR_FILE);
            return false;
        }
        at += static_cast<uint64_t>(got);
        // An empty file reads 0 bytes at once and still makes one pass with Z_FINISH, giving a
        // complete gzip stream with no content.
        last = got == 0 || at >= in.size();
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that more is pending, so deflate is called again until it
        // leaves room. A call that finds nothing left to do may return Z_BUF_ERROR, which is
        // harmless; only Z_STREAM_ERROR stops the work.
        do {
            zs.next_out = output.data();
            zs.avail_out = static_cast<uInt>(output.size());
            rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                setError(XFER_ERR_FILE);
                return false;
            }
            if (!out.append(output.data(), output.size() - zs.avail_out)) {
                setError(XFER_ERR_FILE);
                return false;
            }
        } while (zs.avail_out == 0);
    }
    // Without Z_STREAM_END the gzip trailer has not been written, so the original file must stay
    // in place.
    if (rc != Z_STREAM_END || !out.commit()) {
        setError(XFER_ERR_FILE);
        return false;
    }
    return true;
}

// Loads the file into a zeroed block, fills in the trailer or record sums, and replaces the file
// through a temporary one. Returns 1, or 0 on failure. For kind 3 the ELF conversion and the
// compression each commit the .ame file, so a later failure leaves the last committed stage there.
int addCheckSum(int kind, char* fileName, const unsigned char* extra, const unsigned char* checkInfo) {
    setError(XFER_ERR_NONE);
    // Checked before anything is touched: a trailer without its words would be wrong.
    if (!fileName || (takesExtra(kind) && !extra) || (kind != 3 && kind != 5 && !checkInfo))
        return failWith(XFER_ERR_FILE);

    // Held in file order, big-endian: a caller's 0x12345678, given as bytes 78 56 34 12, becomes
    // 12 34 56 78.
    unsigned char checkWord[kWordSize] = {};
    if (kind == 3) {
        unsigned flatLength = 0;
        // Writes the output name back into fileName, so all later steps work on the .ame file. The
        // caller's buffer must have room for that name, which can be longer: "prog" becomes
        // "prog.ame".
        if (!Elf_load(fileName, &flatLength))
            return failWith(XFER_ERR_FILE);
        if (!gzipFileInPlace(fileName))
            return 0;
        // The length of the flat image before compression, not that of the gzip data stored in the
        // block.
        putBE32(checkWord, flatLength);
    } else if (kind != 5) {
        // Reversed, so that a little-endian number given by the caller lands big-endian.
        for (size_t i = 0; i < kWordSize; ++i)
            checkWord[i] = checkInfo[kWordSize - 1 - i];
    }

    const Layout layout = addLayout(kind);
    InputFile in;
    if (!in.open(fileName, true))
        return failWith(XFER_ERR_FILE);
    std::vector<unsigned char> image;
    if (!allocateZeroed(image, layout.block))
        return failWith(XFER_ERR_MEMORY);
    long long n = in.readAt(0, image.data(), image.size());
    // At most one block is read, so a longer file shows up as a full block and is refused when
    // there is a trailer. Kind 0 takes up to 1,048,564 bytes; a file already padded to its block
    // is therefore refused as well. Kind 5 has no trailer and lets longer files through.
    if (n < 0 || static_cast<uint64_t>(n) > layout.block - layout.trailer)
        return failWith(XFER_ERR_FILE);

    ReplacementFile out(fileName);
    if (kind == 5) {
        if (static_cast<size_t>(n) != kRecordImageSize)
            return failWith(XFER_ERR_FILE);
        for (size_t r = 0; r < kRecordCount; ++r) {
            // The sum covers the 124 bytes after its own field, so running this again on the same
            // records gives the same sums.
            unsigned char* record = image.data() + r * kRecordSize;
            putBE32(record, byteSum(record + kRecordSumSize, kRecordSize - kRecordSumSize));
        }
        // Whatever follows the records is not ours to change.
        if (!out.create(static_cast<int>(in.mode())) || !out.append(image.data(), kRecordImageSize) ||
            !out.appendRest(in, kRecordImageSize) || !out.commit())
            return failWith(XFER_ERR_FILE);
        return 1;
    }

    // For kind 0 the check word lands at 1,048,564, the extra word at 1,048,568 and the sum at
    // 1,048,572; for kind 3 the check word is at 262,136 and the sum at 262,140.
    size_t pos = layout.block - layout.trailer;
    std::memcpy(image.data() + pos, checkWord, kWordSize);
    pos += kWordSize;
    if (layout.trailer == 12) {
        if (takesExtra(kind))
            std::memcpy(image.data() + pos, extra, kWordSize);
        // Advances even for kinds without an extra word, whose slot stays zero, so that the sum
        // still fills the last four bytes.
        pos += kWordSize;
    }
    // The padding is zero, so this is the sum of the data read plus the trailer words.
    putBE32(image.data() + pos, byteSum(image.data(), pos));

    if (!out.create(static_cast<int>(in.mode())) || !out.append(image.data(), image.size()) || !out.commit())
        return failWith(XFER_ERR_FILE);
    return 1;
}

// Returns 1 only for a matching image. A mismatch gives a plain 0, while an unsuitable kind or
// name, or a failed read, goes through failWith.
int verifyCheckSum(int kind, const char* fileName) {
    if (kind == 5)
        return 0;  // record images carry their sums per record and are never checked here
    const size_t block = imageCheckBlock(kind);
    if (block == 0 || !imageCheckName(kind, fileName))
        return failWith(XFER_ERR_FILE);
    std::vector<unsigned char> image;
    // A file shorter than its block ends here as a file error, not as a mismatch.
    if (int code = readLeadingBytes(fileName, block, image))
        return failWith(code);
    return imageCheckPasses(kind, image.data(), image.size()) ? 1 : 0;
}

// Reads the trailer words back without checking the sum. The extension must match in lower case,
// and a null output pointer is skipped.
int getCheckInfo(int kind, const char* fileName, unsigned* checkInfo, unsigned* extra) {
    size_t block = 3145728;
    const char* ext = "bin";
    if (kind == 0 || kind == 4) {
        block = kind == 0 ? 1048576 : 491520;
        ext = "axf";
    }
    if (!fileName || !endsWith(fileName, ext, false))
        return failWith(XFER_ERR_FILE);
    InputFile in;
    if (!in.open(fileName))
        return failWith(XFER_ERR_FILE);
    unsigned char words[2 * kWordSize];
    // The words start 12 bytes before the end of the block, where addCheckSum put them. Kinds
    // without an extra word read only the first.
    if (!in.readExact(block - 12, words, takesExtra(kind) ? 2 * kWordSize : kWordSize))
        return failWith(XFER_ERR_FILE);
    if (checkInfo)
        *checkInfo = getBE32(words);
    // addCheckSum reversed the check word but copied this one as given, hence the different byte
    // order: bytes 78 56 34 12 passed for either come back as 0x12345678.
    if (takesExtra(kind) && extra)
        *extra = getLE32(words + kWordSize);  // the bytes as the caller once gave them
    return 1;
}

}  // namespace

}  // namespace devxfer

extern "C" DEVXFER_API int AddCheckSum(int kind, char* fileName, const unsigned char* extra,
                                       const unsigned char* checkInfo, const char* /*toolFolder*/) {
    return devxfer::guardedExport([&] { return devxfer::addCheckSum(kind, fileName, extra, checkInfo); });
}

extern "C" DEVXFER_API int VerifyCheckSum(int kind, const char* fileName) {
    return devxfer::guardedExport([&] { return devxfer::verifyCheckSum(kind, fileName); });
}

extern "C" DEVXFER_API int GetCheckInfo(int kind, const char* fileName, unsigned* checkInfo, unsigned* extra) {
    return devxfer::guardedExport([&] { return devxfer::getCheckInfo(kind, fileName, checkInfo, extra); });
}
