#include "upload.h"

#include "addresslist.h"
#include "devxfer.h"
#include "image.h"
#include "transport.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

namespace devxfer {

namespace {

constexpr int32_t kNoCommand = -1;
constexpr int64_t kFileBlockSize = 64 * 1024;

UploadType fileRow(int32_t command, int replyWait = 60, int statusWait = 60) {
    return {UploadSource::File, command, kNoImageCheck, replyWait, statusWait};
}
UploadType checkedRow(int32_t command, int kind, int replyWait, int statusWait) {
    return {UploadSource::File, command, kind, replyWait, statusWait};
}
UploadType row(UploadSource source, int32_t command) { return {source, command, kNoImageCheck, 60, 60}; }

// Head and accept word, both within the accept wait from the request. False (with the error
// set) when the device does not take the request.
bool startUpload(Connection& c, int32_t command, int replyWait) {
    c.startStage(replyWait);
    if (!c.sendWord(XFER_UPLOAD) || !c.sendWord(command))
        return false;
    if (c.waitReadable(replyWait) == Wait::TimedOut) {
        setError(XFER_ERR_TIMEOUT);
        return false;
    }
    // A refusal, a device that hung up and a reply that breaks off all mean the same
    // here: the request was not taken (a word that begins in time must also end in time).
    int32_t accept = 0;
    Wait w = c.recvWord(replyWait, accept);
    if (w != Wait::Ready || accept == 0) {
        setError(w == Wait::TimedOut ? XFER_ERR_TIMEOUT : XFER_ERR_REFUSED);
        if (w == Wait::Ready)
            setOutcome(Outcome::Refused);
        return false;
    }
    return true;
}

// The size word and the data: the device must take them within the reply wait and one
// protocol second for every 64 KiB, so that a device that stops reading (or reads a byte at
// a time) ends the upload instead of holding it for ever.
constexpr size_t kBytesPerDataSecond = 64 * 1024;
void startDataStage(Connection& c, uint64_t length) {
    const long long seconds = static_cast<long long>((length + kBytesPerDataSecond - 1) / kBytesPerDataSecond);
    c.startStageMs(stageWaitMs(kReplyWaitSeconds) + seconds * waitUnitMs());
}

// The final status after the data, whole within the status wait from the end of the data. A
// device that confirms data that did not all leave here has not got the upload, whatever it
// says.
int finishUpload(Connection& c, int statusWait, bool allSent) {
    // A device that stopped taking the data has had its wait; a send that failed otherwise
    // still hears what the device says.
    if (!allSent && lastOutcome() == Outcome::NoReply)
        return 0;
    c.startStage(statusWait);
    if (c.waitReadable(statusWait) == Wait::TimedOut) {
        setError(XFER_ERR_TIMEOUT);
        return 0;
    }
    int32_t status = 0;
    Wait w = c.recvWord(statusWait, status);
    if (w != Wait::Ready) {
        setError(w == Wait::TimedOut ? XFER_ERR_TIMEOUT : XFER_ERR_SOCKET);
        return 0;
    }
    if (status != 0) {
        setError(status);
        return 0;
    }
    if (!allSent) {
        setError(XFER_ERR_SOCKET);
        return 0;
    }
    return 1;
}

// Sends a buffer in pieces of `piece` bytes, one send each. False at the first failed send.
bool sendPieces(Connection& c, const unsigned char* data, size_t len, size_t piece) {
    for (size_t at = 0; at < len; at += piece)
        if (!c.sendAll(data + at, std::min(piece, len - at)))
            return false;
    return true;
}

int uploadFile(const char* ip, const UploadType& t, const char* fileName) {
    InputFile file;
    const bool opened = fileName && file.open(fileName);
    // A checked image is read once: the leading bytes that the check covers stay in memory
    // and are sent from there, so the check costs no second pass over the file.
    std::unique_ptr<unsigned char[]> head;
    size_t headSize = 0;
    if (t.imageCheck != kNoImageCheck) {
        headSize = imageCheckBlock(t.imageCheck);
        if (opened && imageCheckName(t.imageCheck, fileName) && file.size() >= headSize) {
            head.reset(new (std::nothrow) unsigned char[headSize]);  // every byte is read into it
            if (!head) {
                setError(XFER_ERR_MEMORY);
                return 0;
            }
        }
        if (!head || !file.readExact(0, head.get(), headSize) ||
            !imageCheckPasses(t.imageCheck, head.get(), headSize)) {
            setError(XFER_ERR_CHECKSUM);
            return 0;
        }
    }
    // The size word is a signed 32-bit count: a longer file cannot be announced.
    if (!opened || file.size() > uint64_t(INT32_MAX) ||
        (t.source == UploadSource::FixedSizeFile && file.size() != kFixedFileSize)) {
        setError(XFER_ERR_FILE);
        return 0;
    }
    const int64_t length = static_cast<int64_t>(file.size());

    Connection c;
    if (!c.open(ip) || !startUpload(c, t.command, t.replyWait))
        return 0;
    startDataStage(c, uint64_t(length));
    if (!c.sendWord(static_cast<int32_t>(length)))
        return 0;
    // The device has been told the size; it is left with a connection that ends early.
    if (length == 0 || (t.source == UploadSource::SmallFile && length > kSmallFileMax)) {
        setError(XFER_ERR_FILE);
        return 0;
    }

    // Exactly the announced length goes out, even if the file changes meanwhile; a file
    // that shrinks or cannot be read ends the upload rather than leave the device waiting
    // for bytes that will not come.
    // The file is read in larger blocks to save system calls; the pieces on the wire stay
    // 1024 bytes, each one send.
    bool allSent = sendPieces(c, head.get(), headSize, kUploadPieceSize);
    int64_t read = static_cast<int64_t>(headSize);
    std::vector<unsigned char> block(read < length ? kFileBlockSize : 0);
    while (read < length && allSent) {
        long long n =
            file.readAt(uint64_t(read), block.data(), size_t(std::min<int64_t>(length - read, kFileBlockSize)));
        if (n <= 0) {
            setError(XFER_ERR_FILE);
            return 0;
        }
        allSent = sendPieces(c, block.data(), size_t(n), kUploadPieceSize);
        read += n;
    }
    return finishUpload(c, t.statusWait, allSent);
}

int uploadColourTable(const char* ip, const UploadType& t, const char* fileName) {
    Connection c;
    if (!c.open(ip))
        return 0;
    std::unique_ptr<char[]> table(new (std::nothrow) char[kColourTableSize]());
    if (!table) {
        setError(XFER_ERR_MEMORY);
        return 0;
    }
    if (!fileName || !ColorTbl256KTo128K(fileName, table.get())) {
        if (lastError() == XFER_ERR_NONE)
            setError(XFER_ERR_FILE);
        return 0;
    }
    if (!startUpload(c, t.command, t.replyWait))
        return 0;
    startDataStage(c, kColourTableSize);
    if (!c.sendWord(static_cast<int32_t>(kColourTableSize)))
        return 0;
    bool allSent =
        sendPieces(c, reinterpret_cast<const unsigned char*>(table.get()), kColourTableSize, kUploadPieceSize);
    return finishUpload(c, t.statusWait, allSent);
}

int uploadAddressList(const char* ip, const UploadType& t, const char* fileName) {
    std::vector<unsigned char> bytes;
    {
        InputFile file;
        if (!fileName || !file.open(fileName)) {
            setError(XFER_ERR_FILE);
            return 0;
        }
        bytes.resize(size_t(file.size()));
        if (!file.readExact(0, bytes.data(), bytes.size())) {
            setError(XFER_ERR_FILE);
            return 0;
        }
    }
    AddressListHead head;
    if (!readAddressListHead(bytes.data(), bytes.size(), head)) {
        setError(XFER_ERR_FILE);
        return 0;
    }

    Connection c;
    if (!c.open(ip) || !startUpload(c, t.command, t.replyWait))
        return 0;
    int32_t capacity = 0;
    c.startStage(t.replyWait);
    switch (c.recvWord(t.replyWait, capacity)) {
    case Wait::TimedOut: setError(XFER_ERR_TIMEOUT); return 0;
    case Wait::Failed: setError(XFER_ERR_SOCKET); return 0;
    case Wait::Ready: break;
    }
    const int32_t entries = addressEntriesToSend(capacity, head.count);

    // Every block is built before the size word goes out: a file whose chain breaks must
    // not leave the device with a promised size and no data.
    std::vector<unsigned char> blocks;
    if (!buildAddressBlocks(bytes.data(), bytes.size(), head, entries, blocks)) {
        setError(XFER_ERR_FILE);
        return 0;
    }
    startDataStage(c, blocks.size());
    if (!c.sendWord(static_cast<int32_t>(blocks.size())))
        return 0;
    if (entries == 0) {
        setError(XFER_ERR_FILE);  // nothing to send: the device sees the connection end
        return 0;
    }
    bool allSent = sendPieces(c, blocks.data(), blocks.size(), kAddressBlockSize);
    return finishUpload(c, t.statusWait, allSent);
}

}  // namespace

UploadType uploadType(unsigned type) {
    using S = UploadSource;
    static const UploadType rows[] = {
        row(S::FixedSizeFile, 4),                    // 0
        checkedRow(3, 0, 60, 240),                   // 1
        row(S::ColourTable, 5),                      // 2
        row(S::AddressList, 6),                      // 3
        fileRow(7),                                  // 4
        checkedRow(8, 1, 600, 600),                  // 5
        checkedRow(9, 2, 60, 360),                   // 6
        fileRow(19),                                 // 7
        fileRow(20),                                 // 8
        fileRow(21),                                 // 9
        row(S::FixedSizeFile, 10),                   // 10
        row(S::FixedSizeFile, 11),                   // 11
        {S::None, kNoCommand, kNoImageCheck, 0, 0},  // 12
        row(S::FixedSizeFile, 13),                   // 13
        row(S::FixedSizeFile, 14),                   // 14
        row(S::FixedSizeFile, 15),                   // 15
        row(S::FixedSizeFile, 16),                   // 16
        row(S::FixedSizeFile, 17),                   // 17
        row(S::FixedSizeFile, 18),                   // 18
        row(S::SmallFile, 42),                       // 19
        fileRow(22),                                 // 20
        fileRow(23),                                 // 21
        fileRow(24),                                 // 22
        fileRow(25),                                 // 23
        checkedRow(33, 1, 600, 600),                 // 24
        fileRow(36),                                 // 25
        fileRow(35),                                 // 26
        checkedRow(38, 0, 60, 240),                  // 27
        row(S::ColourTable, 39),                     // 28
        fileRow(40),                                 // 29
        row(S::FixedSizeFile, 104),                  // 30
        fileRow(28),                                 // 31
        fileRow(44),                                 // 32
    };
    if (type >= sizeof rows / sizeof rows[0])
        return {S::None, kNoCommand, kNoImageCheck, 0, 0};
    return rows[type];
}

}  // namespace devxfer

using namespace devxfer;

extern "C" DEVXFER_API int UpLoad(const char* ip, unsigned type, const char* fileName, int* error) {
    setError(XFER_ERR_NONE);
    setOutcome(Outcome::Done);
    int result = 0;
    try {
        const UploadType t = uploadType(type);
        switch (t.source) {
        case UploadSource::None: break;
        case UploadSource::File:
        case UploadSource::FixedSizeFile:
        case UploadSource::SmallFile: result = uploadFile(ip, t, fileName); break;
        case UploadSource::ColourTable: result = uploadColourTable(ip, t, fileName); break;
        case UploadSource::AddressList: result = uploadAddressList(ip, t, fileName); break;
        }
    } catch (...) {
        // Only the buffers can throw (the address list is held whole); the connection and
        // the file have been closed on the way out.
        setError(XFER_ERR_MEMORY);
        result = 0;
    }
    if (error)
        *error = lastError();
    return result;
}
