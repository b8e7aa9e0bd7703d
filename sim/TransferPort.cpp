#include "TransferPort.h"

#include "KeptUploads.h"

#include "TransferWire.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace mfpsim {

namespace {

using wire::kMacField;
using wire::kNameField;

constexpr int32_t kCmdAddressList = 6;  // the upload whose accept word is followed by the capacity word
// With a reply delay set, data goes out in the protocol's pieces, each after the delay;
// without one it goes out in a single send.
constexpr size_t kDataPiece = wire::kUploadPiece;
constexpr size_t kReadChunk = 64 * 1024;

bool isDownloadCommand(int32_t command) {
    static const int32_t commands[] = {4, 3, 5, 6, 8, 19, 20, 21, 22, 23, 24};
    return std::find(std::begin(commands), std::end(commands), command) != std::end(commands);
}

int32_t lengthWord(size_t size) { return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size); }

// Device texts may hold any bytes; the log line stays one printable line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

// A fixed-width text field, zero-filled; a text that fills it has no terminator.
std::vector<uint8_t> textField(const std::string& text, size_t width) {
    std::vector<uint8_t> field(width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
    return field;
}

class TransferExchange {
public:
    TransferExchange(SimDevice& device, net::Peer& peer, const LogLine& log)
        : m_device(device), m_peer(peer), m_log(log), m_who(device.address()) {}

    void run() {
        uint8_t head[8];
        if (!m_peer.readExact(head, sizeof head)) {
            // A connect without a request is how a client tests the connection: no line for it.
            if (!m_peer.received().empty())
                say("incomplete request head (" + std::to_string(m_peer.received().size()) + " bytes) -> closed");
            m_peer.finish();
            return;
        }
        m_verb = static_cast<int32_t>(wire::getLE32(head));
        m_command = static_cast<int32_t>(wire::getLE32(head + 4));
        m_sequence = m_device.addRequest(m_verb, m_command, m_peer.received());
        m_device.inspect([this](const DeviceState& s) { m_faults = s.faults; });
        m_peer.setReplyFaults(m_faults.replyDelayMs, m_faults.closeAfterBytes, m_faults.byteDelayMs);

        if (m_faults.stall) {
            say("stalled " + request());
            m_peer.drainUntilClosed();
        } else if (m_verb != wire::kVerbUpload && m_verb != wire::kVerbQuery) {
            say(request() + " -> closed");
        } else if (m_faults.refuse) {
            report("refused " + request(), m_peer.sendWord(0));
        } else if (m_verb == wire::kVerbQuery) {
            query();
        } else {
            upload();
        }
        m_peer.finish();
        m_device.updateRequest(m_sequence, m_peer.received());
    }

private:
    std::string request() const {
        if (m_verb == wire::kVerbQuery)
            return "query " + std::to_string(m_command);
        if (m_verb == wire::kVerbUpload)
            return "upload " + std::to_string(m_command);
        return "verb " + std::to_string(m_verb) + " command " + std::to_string(m_command);
    }

    void say(const std::string& line) const {
        if (m_log)
            m_log(m_who + ' ' + line);
    }
    // A line for a reply; sent is false when the reply did not go out whole.
    void report(std::string line, bool sent) const {
        if (m_peer.cut())
            line += " (closed after " + std::to_string(m_peer.sentBytes()) + " bytes)";
        else if (!sent)
            line += " (client gone)";
        say(line);
    }

    bool word(int32_t value) { return m_peer.sendWord(value); }
    bool data(const std::vector<uint8_t>& bytes) {
        size_t piece = m_faults.replyDelayMs > 0 ? kDataPiece : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += piece)
            if (!m_peer.sendPiece(bytes.data() + at, std::min(piece, bytes.size() - at)))
                return false;
        return true;
    }
    int32_t announced(size_t trueLength) const { return m_faults.length.value_or(lengthWord(trueLength)); }

    void query() {
        switch (m_command) {
        case wire::kQueryRemoteStatus: return statusQuery();
        case wire::kQueryProductId: return productIdQuery();
        case wire::kQueryProductInfo: return productInfoQuery();
        case wire::kQueryDeviceInfo: return deviceInfoQuery();
        default: break;
        }
        if (isDownloadCommand(m_command))
            return download();
        report(request() + " unknown -> refused", word(0));
    }

    void statusQuery() {
        int32_t status = 0;
        std::string text;
        m_device.inspect([&](const DeviceState& s) {
            status = s.status;
            text = s.statusText;
        });
        // The client reads the length word L, the status word, and then L - 1 bytes of text
        // only when L is above 4 (L counts a terminating zero that never travels). So a text
        // of 4 or more characters goes out as L = length + 1 and exactly its characters; a
        // text of 1 to 3 characters would fall under that threshold and be lost, so it is
        // zero-padded to 4 bytes and announced as L = 5; an empty text is L = 4, no bytes.
        std::vector<uint8_t> payload(text.begin(), text.end());
        size_t trueLength = payload.size() + 1;
        if (payload.empty()) {
            trueLength = 4;
        } else if (payload.size() < 4) {
            payload.resize(4, 0);
            trueLength = 5;
        }
        bool sent = word(1) && word(announced(trueLength)) && word(status) && data(payload);
        report(request() + " status -> " + std::to_string(status) + ' ' + quoted(text), sent);
    }

    void productIdQuery() {
        int32_t id = 0;
        m_device.inspect([&](const DeviceState& s) { id = s.productId; });
        bool sent = word(1) && word(announced(4)) && word(id);
        report(request() + " product id -> " + std::to_string(id), sent);
    }

    void productInfoQuery() {
        int32_t first = 0, second = 0;
        m_device.inspect([&](const DeviceState& s) {
            first = s.productFirst;
            second = s.productSecond;
        });
        bool sent = word(1) && word(announced(8)) && word(first) && word(second);
        report(request() + " product info -> " + std::to_string(first) + ' ' + std::to_string(second), sent);
    }

    void deviceInfoQuery() {
        int32_t first = 0, second = 0;
        std::string mac, name;
        m_device.inspect([&](const DeviceState& s) {
            first = s.infoFirst;
            second = s.infoSecond;
            mac = s.mac;
            name = s.name;
        });
        bool sent = word(1) && word(announced(8)) && word(first) && word(second) &&
                    data(textField(mac, kMacField)) && data(textField(name, kNameField));
        report(request() + " device info -> " + std::to_string(first) + ' ' + std::to_string(second) + ' ' +
                   quoted(mac.substr(0, kMacField)) + ' ' + quoted(name.substr(0, kNameField)),
               sent);
    }

    void download() {
        std::vector<uint8_t> table;
        bool found = false;
        m_device.inspect([&](const DeviceState& s) {
            auto it = s.tables.find(m_command);
            if (it != s.tables.end()) {
                table = it->second;
                found = true;
            }
        });
        int32_t length = announced(table.size());
        bool sent = word(1) && word(length) && data(table);
        std::string line = request() + " download -> " + std::to_string(table.size()) + " bytes";
        if (!found)
            line += " (no table)";
        if (m_faults.length)
            line += ", announced " + std::to_string(length);
        report(line, sent);
    }

    void storeUpload(const UploadRecord& record) {
        m_device.update([&](DeviceState& s) { s.uploads[m_command] = record; });
    }

    void upload() {
        UploadRecord record;
        record.command = m_command;
        bool sent = word(1);
        if (sent && m_command == kCmdAddressList) {
            int32_t capacity = 0;
            m_device.inspect([&](const DeviceState& s) { capacity = s.capacity; });
            sent = word(capacity);
        }
        uint8_t sizeWord[4];
        if (!sent || !m_peer.readExact(sizeWord, sizeof sizeWord)) {
            storeUpload(record);
            report(request() + " closed before the size word", sent);
            return;
        }
        int32_t size = static_cast<int32_t>(wire::getLE32(sizeWord));
        record.announcedSize = size;
        if (size < 0 || size > kMaxUploadSize) {
            storeUpload(record);
            say(request() + " size " + std::to_string(size) + " -> closed (takes 0 to " +
                std::to_string(kMaxUploadSize) + " bytes)");
            return;
        }
        std::vector<uint8_t> chunk(std::min<size_t>(kReadChunk, static_cast<size_t>(size)));
        while (record.data.size() < static_cast<size_t>(size)) {
            size_t want = std::min(chunk.size(), static_cast<size_t>(size) - record.data.size());
            long n = m_peer.readSome(chunk.data(), want);
            if (n <= 0)
                break;
            record.data.insert(record.data.end(), chunk.begin(), chunk.begin() + n);
        }
        if (record.data.size() < static_cast<size_t>(size)) {
            std::string line = request() + " closed after " + std::to_string(record.data.size()) + " of " +
                               std::to_string(size) + " bytes";
            storeUpload(record);
            say(line);
            return;
        }
        // The record is complete as the status goes out, so a client that has read the
        // status finds it so; a status that the budget will cut leaves it incomplete.
        m_device.updateRequest(m_sequence, m_peer.received());
        record.complete = m_peer.fits(4);
        int32_t status = m_faults.finalStatus;
        if (status == 0)
            keepUpload(m_device, m_command, record.data);
        storeUpload(record);
        sent = word(status);
        if (!sent && record.complete)
            m_device.update([&](DeviceState& s) { s.uploads[m_command].complete = false; });
        report(request() + ' ' + std::to_string(size) + " bytes -> status " + std::to_string(status), sent);
    }

    SimDevice& m_device;
    net::Peer& m_peer;
    const LogLine& m_log;
    const std::string m_who;
    int32_t m_verb = 0;
    int32_t m_command = 0;
    uint64_t m_sequence = 0;
    Faults m_faults;
};

}  // namespace

void serveTransferConnection(SimDevice& device, net::Peer& peer, const LogLine& log) {
    try {
        TransferExchange(device, peer, log).run();
    } catch (...) {
        // Out of memory or a throwing log sink: this connection ends, the device goes on.
    }
}

}  // namespace mfpsim
