#include "queries.h"

#include "devxfer.h"

#include <algorithm>
#include <cstring>

namespace devxfer {

namespace {

// Head and accept word of a query. A silent or refusing device ends the query without
// an error code; only a failed send is a socket error. The whole reply, from the accept word
// to the last byte of text, is due within the one wait from the request.
bool startQuery(Connection& c, int32_t command) {
    c.startStage(kQueryWaitSeconds);
    if (!c.sendWord(XFER_QUERY) || !c.sendWord(command))
        return false;
    int32_t accept = 0;
    if (c.recvWord(kQueryWaitSeconds, accept) != Wait::Ready)
        return false;
    if (accept == 0)
        setOutcome(Outcome::Refused);
    return accept != 0;
}

// A length word below what the reply must hold: the device answered, with nothing usable.
bool atLeast(int32_t length, int32_t minimum) {
    if (length >= minimum)
        return true;
    setOutcome(Outcome::Refused);
    return false;
}

// One reply word after its own wait: a timeout ends the query quietly, a failed
// receive is a socket error.
bool replyWord(Connection& c, int32_t& value) {
    Wait w = c.recvWord(kQueryWaitSeconds, value);
    if (w == Wait::Failed)
        setError(XFER_ERR_SOCKET);
    return w == Wait::Ready;
}

bool replyBytes(Connection& c, void* data, size_t len) {
    Wait w = c.recvExact(kQueryWaitSeconds, data, len);
    if (w == Wait::Failed)
        setError(XFER_ERR_SOCKET);
    return w == Wait::Ready;
}

// Copies a fixed-width text field that need not be terminated, and terminates it.
void copyField(char* out, const char* field, size_t width) {
    if (!out)
        return;
    size_t n = strnlen(field, width);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// A download reports what went wrong with each wait: no reply in time, or a broken connection.
bool downloadReady(Wait w) {
    if (w == Wait::TimedOut)
        setError(XFER_ERR_TIMEOUT);
    else if (w == Wait::Failed)
        setError(XFER_ERR_SOCKET);
    return w == Wait::Ready;
}

}  // namespace

int downloadCommand(unsigned type) {
    static const int32_t commands[] = {4, 3, 5, 6, 8, 19, 20, 21, 22, 23, 24};
    return type < sizeof commands / sizeof commands[0] ? commands[type] : -1;
}

int runStatusQuery(Connection& c, int* status, char* text) {
    int32_t length = 0, word = 0;
    if (!startQuery(c, kCmdRemoteStatus) || !replyWord(c, length) || !replyWord(c, word))
        return 0;
    if (status)
        *status = word;
    char received[kStatusTextSize] = {};
    if (length > 4) {
        // The length counts the text's terminating zero, which is not read. Anything past
        // what the caller's 260 bytes can hold is left unread.
        size_t want = std::min<size_t>(static_cast<size_t>(length) - 1, kStatusTextSize - 1);
        if (!replyBytes(c, received, want))
            return 0;
    }
    if (text)
        std::memcpy(text, received, strnlen(received, kStatusTextSize - 1) + 1);
    return 1;
}

int runProductIdQuery(Connection& c, int* productId) {
    int32_t length = 0, id = 0;
    if (!startQuery(c, kCmdProductId) || !replyWord(c, length) || !atLeast(length, 4) || !replyWord(c, id))
        return 0;
    if (productId)
        *productId = id;
    return 1;
}

int runProductInfoQuery(Connection& c, int* first, int* second) {
    int32_t length = 0, a = 0, b = 0;
    if (!startQuery(c, kCmdProductInfo) || !replyWord(c, length) || !atLeast(length, 8) || !replyWord(c, a) ||
        !replyWord(c, b))
        return 0;
    if (first)
        *first = a;
    if (second)
        *second = b;
    return 1;
}

int runDeviceInfoQuery(Connection& c, int* first, int* second, char* macText, char* deviceName) {
    int32_t length = 0, a = 0, b = 0;
    char mac[kMacFieldSize] = {};
    char name[kNameFieldSize] = {};
    // The two text fields follow the words whatever the length word says.
    if (!startQuery(c, kCmdDeviceInfo) || !replyWord(c, length) || !atLeast(length, 8) || !replyWord(c, a) ||
        !replyWord(c, b) || !replyBytes(c, mac, sizeof mac) || !replyBytes(c, name, sizeof name))
        return 0;
    if (first)
        *first = a;
    if (second)
        *second = b;
    copyField(macText, mac, sizeof mac);
    copyField(deviceName, name, sizeof name);
    return 1;
}

// Three stages, each whole within its own wait from the end of the one before: the accept
// word (60 s from the request), the length word (10 s) and all of the data (10 s).
int runDownload(Connection& c, int32_t command, char* buffer, int bufferSize, int* receivedLength) {
    c.startStage(kQueryWaitSeconds);
    if (!c.sendWord(XFER_QUERY) || !c.sendWord(command))
        return 0;
    int32_t accept = 0;
    if (!downloadReady(c.recvWord(kQueryWaitSeconds, accept)))
        return 0;
    if (accept == 0) {
        setError(XFER_ERR_REFUSED);
        setOutcome(Outcome::Refused);
        return 0;
    }
    int32_t length = 0;
    c.startStage(kDownloadDataWaitSeconds);
    if (!downloadReady(c.recvWord(kDownloadDataWaitSeconds, length)))
        return 0;
    // A negative length announces no data just as 0 does; taken as a count it would
    // report success with a negative size.
    if (length <= 0) {
        setError(XFER_ERR_REFUSED);
        setOutcome(Outcome::Refused);
        return 0;
    }
    c.startStage(kDownloadDataWaitSeconds);
    int capacity = buffer ? std::max(bufferSize, 0) : 0;
    if (length > capacity)
        length = capacity;  // the rest of what the device announced is not read
    int got = 0;
    while (got < length) {
        if (!downloadReady(c.waitReadable(kDownloadDataWaitSeconds)))
            return 0;
        long n = c.recvSome(buffer + got, static_cast<size_t>(capacity - got));
        if (n <= 0) {
            setError(XFER_ERR_SOCKET);
            return 0;
        }
        got += static_cast<int>(n);
    }
    if (receivedLength)
        *receivedLength = length;
    return 1;
}

}  // namespace devxfer

using namespace devxfer;

extern "C" DEVXFER_API int GetRemoteStatus(const char* ip, int* status, char* text) {
    Connection c;
    return c.open(ip) ? runStatusQuery(c, status, text) : 0;
}

extern "C" DEVXFER_API int GetProductID(const char* ip, int* productId) {
    Connection c;
    return c.open(ip) ? runProductIdQuery(c, productId) : 0;
}

extern "C" DEVXFER_API int GetProductInfo(const char* ip, int* first, int* second) {
    Connection c;
    return c.open(ip) ? runProductInfoQuery(c, first, second) : 0;
}

extern "C" DEVXFER_API int GetDeviceInfo(const char* ip, int* first, int* second, char* macText, char* deviceName) {
    Connection c;
    return c.open(ip) ? runDeviceInfoQuery(c, first, second, macText, deviceName) : 0;
}

extern "C" DEVXFER_API int DownLoad(const char* ip, unsigned type, char* buffer, int bufferSize, int* receivedLength,
                                    int* error) {
    setError(XFER_ERR_NONE);
    setOutcome(Outcome::Done);
    int result = 0;
    int command = downloadCommand(type);
    if (command < 0) {
        setError(XFER_ERR_FILE);  // no table of that type: nothing to ask the device for
    } else {
        Connection c;
        if (c.open(ip))
            result = runDownload(c, command, buffer, bufferSize, receivedLength);
    }
    if (error)
        *error = lastError();
    return result;
}
