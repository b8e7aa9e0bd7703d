/*
 * Serves a device's web pages over connections accepted elsewhere. serveWebConnection collects a
 * request head from the peer and hands it to one shared cpp-httplib server, which parses it in
 * memory. That server's handler finds the device through thread-local slots and calls
 * renderWebPage inside inspect, so the HTML is built from the state of that moment. The finished
 * reply is then cut out of the same buffer and sent, and the connection ends. The rendering
 * functions take the state as const and change nothing in it.
 */
#include "WebPages.h"

#include <httplib.h>

namespace mfpsim {

namespace {

struct Page {
    const char* path;
    const char* title;
};

// Both the list of paths that have a page and the source of the links. A row added here also needs
// a branch in body(), or its page comes out with an empty main part. Paths and titles go into the
// HTML unescaped, so they must be valid HTML as written.
constexpr Page kPages[] = {
    {"/WEB/menuIndex.htm", "Device menu"},    {"/WEB/abIndex.htm", "Address book"},
    {"/WEB/pfIndex.htm", "Scan-to profiles"}, {"/WEB/phoneIndex.htm", "Phone book"},
    {"/WEB/copyIndex.htm", "Copy settings"},  {"/pinIndex.htm", "PIN"},
};

// Looks at each input character once, so the ampersand of a replacement is not escaped again.
// Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Names come in table order, not in the order things started: 48 (16 + 32) gives "printing,
// scanning". A status with none of the listed bits, such as 0 or 8, reads "idle".
std::string statusWords(int32_t status) {
    struct Bit {
        int32_t bit;
        const char* name;
    };
    static const Bit bits[] = {{1, "copying"}, {2, "sending e-mail"}, {4, "filing"},  {16, "printing"},
                               {32, "scanning"}, {64, "sending a fax"}, {128, "receiving a fax"}};
    std::string out;
    for (const Bit& b : bits)
        if (status & b.bit)
            out += (out.empty() ? "" : ", ") + std::string(b.name);
    return out.empty() ? "idle" : out;
}

// Escapes headings, cells and the empty text itself, so callers pass raw text; escaping beforehand
// would show up twice. Each row must have its cells in the order of head, as nothing checks the
// count.
std::string table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows,
                  const std::string& empty) {
    if (rows.empty())
        return "<p class=\"empty\">" + escape(empty) + "</p>\n";
    std::string html = "<table>\n<tr>";
    for (const std::string& h : head)
        html += "<th>" + escape(h) + "</th>";
    html += "</tr>\n";
    for (const auto& row : rows) {
        html += "<tr>";
        for (const std::string& cell : row)
            html += "<td>" + escape(cell) + "</td>";
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// Returns only what goes inside the main element; renderWebPage adds the frame and has already
// turned away paths that are not in kPages.
std::string body(const DeviceState& s, const std::string& path) {
    if (path == "/WEB/menuIndex.htm") {
        std::string html = "<ul class=\"menu\">\n";
        for (const Page& p : kPages)
            if (std::strcmp(p.path, "/WEB/menuIndex.htm") != 0)
                html += std::string("<li><a href=\"") + p.path + "\">" + p.title + "</a></li>\n";
        return html + "</ul>\n";
    }
    if (path == "/WEB/abIndex.htm") {
        std::vector<std::vector<std::string>> entries, groups;
        // Any kind other than 'f' is shown as E-mail. The entry's password is left out of the row.
        for (const SimAddressEntry& e : s.addressEntries)
            entries.push_back({std::to_string(e.id), e.name, e.kind == 'f' ? "Fax" : "E-mail", e.address, e.description});
        for (const SimAddressGroup& g : s.addressGroups) {
            std::string members;
            for (uint16_t m : g.members)
                members += (members.empty() ? "" : ", ") + std::to_string(m);
            groups.push_back({std::to_string(g.id), g.name, members, g.description});
        }
        return "<h2>Destinations</h2>\n" +
               table({"No.", "Name", "Kind", "Address", "Description"}, entries, "The address book is empty.") +
               "<h2>Groups</h2>\n" + table({"No.", "Name", "Members", "Description"}, groups, "No group.");
    }
    if (path == "/WEB/pfIndex.htm") {
        static const char* protocols[] = {"FTP", "HTTP", "CIFS"};
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < s.profiles.size(); ++i) {
            const SimProfile& p = s.profiles[i];
            // The protocol is unsigned, so the one comparison keeps the index within the three
            // names; a value such as 5 is shown as the number.
            rows.push_back({std::to_string(i + 1), p.name, p.protocol < 3 ? protocols[p.protocol] : std::to_string(p.protocol), p.url});
        }
        return table({"No.", "Profile name", "Protocol", "Target URL"}, rows, "No scan-to profile is set up.");
    }
    if (path == "/WEB/phoneIndex.htm") {
        std::vector<std::vector<std::string>> entries, groups;
        // Blank rows are skipped but still counted, so a number always names the slot: with row 2
        // blank, row 3 is still listed as 3.
        auto addRows = [&entries](const std::vector<SimPhoneEntry>& rows, size_t first) {
            for (size_t i = 0; i < rows.size(); ++i)
                if (!rows[i].name.empty() || !rows[i].number.empty())
                    entries.push_back({std::to_string(first + i), rows[i].name, rows[i].number});
        };
        addRows(s.phoneEntries, 1);
        // The further entries continue after the 200 regular rows, so the first of them is number
        // 201 however few regular rows are filled.
        addRows(s.phoneExtra, kPhoneEntryRows + 1);
        for (size_t i = 0; i < s.phoneGroups.size(); ++i) {
            const SimPhoneGroup& g = s.phoneGroups[i];
            // A slot in use has a name: the free ones (no name, every member slot 0) are no group.
            if (g.name.empty())
                continue;
            // 200 marks a free member slot: members 3, 200, 7 are listed as "3, 7".
            std::string members;
            for (uint16_t m : g.members)
                if (m != 200)
                    members += (members.empty() ? "" : ", ") + std::to_string(m);
            groups.push_back({std::to_string(i + 1), g.name, members});
        }
        return "<h2>Fax numbers</h2>\n" + table({"No.", "Name", "Fax number"}, entries, "The phone book is empty.") +
               "<h2>Groups</h2>\n" + table({"No.", "Name", "Members"}, groups, "No group.");
    }
    if (path == "/WEB/copyIndex.htm") {
        std::vector<std::vector<std::string>> rows;
        // The settings are a std::map, so the rows come out sorted by name.
        for (const auto& [name, value] : s.copySettings)
            rows.push_back({name, value});
        return table({"Setting", "Value"}, rows, "No copy settings.");
    }
    if (path == "/pinIndex.htm")
        return std::string("<p>PIN entry for copying and printing is <b>") + (s.pinRequired ? "on" : "off") +
               "</b>.</p>\n<form><label>PIN <input type=\"password\" name=\"pin\" maxlength=\"8\"></label> "
               "<input type=\"submit\" value=\"Apply\" disabled></form>\n";
    return {};
}

}  // namespace

std::string renderWebPage(const DeviceState& s, const std::string& path) {
    const Page* page = nullptr;
    for (const Page& p : kPages)
        if (path == p.path)
            page = &p;
    if (!page)
        return {};
    // A device without a name is headed by its address.
    const std::string name = s.name.empty() ? s.address : s.name;
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escape(name) + " - " +
                       page->title + "</title>\n<style>"
                       "body{font-family:sans-serif;margin:0;color:#222}"
                       "header{background:#2b5797;color:#fff;padding:10px 16px}"
                       "header h1{font-size:18px;margin:0}header p{margin:4px 0 0;font-size:12px}"
                       "nav{background:#e8eef7;padding:6px 16px;font-size:13px}nav a{margin-right:14px}"
                       "main{padding:12px 16px}table{border-collapse:collapse}"
                       "th,td{border:1px solid #bbb;padding:4px 10px;text-align:left;font-size:13px}"
                       "th{background:#f0f0f0}.empty{color:#666}"
                       "</style></head>\n<body>\n<header><h1>" +
                       escape(name) + " &mdash; " + page->title + "</h1><p>" + escape(s.address) + " &middot; MAC " +
                       escape(s.mac) + " &middot; " + escape(statusWords(s.status)) + "</p></header>\n<nav>";
    for (const Page& p : kPages)
        html += std::string("<a href=\"") + p.path + "\">" + p.title + "</a>";
    html += "</nav>\n<main>\n" + body(s, path) + "</main>\n</body></html>\n";
    return html;
}

namespace {

// The request handling of cpp-httplib over a connection of our own listener: the request's
// bytes go into a buffer stream, the server reads them from it and writes its answer behind.
class OneRequestServer : public httplib::Server {
public:
    OneRequestServer() {
        // The pattern matches every path, so unknown ones also reach this handler and get the 404
        // below, with its status noted for the log. The handler is shared by all devices and
        // captures none; it takes the current one from t_device.
        Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
            std::string html;
            if (t_device)
                t_device->inspect([&](const DeviceState& s) { html = renderWebPage(s, request.path); });
            // renderWebPage returns an empty text just for a path without a page.
            if (html.empty()) {
                response.status = 404;
                response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
            } else {
                response.status = 200;
                response.set_content(html, "text/html; charset=utf-8");
            }
            t_status = response.status;
        });
    }

    // The answer to one request (its bytes up to the end of its head).
    std::string answer(SimDevice& device, const std::string& request, std::string& path, int& status) const {
        httplib::detail::BufferStream stream;
        stream.write(request.data(), request.size());
        bool closed = false;
        t_device = &device;
        // Stays 400 when the handler does not run, for instance because the request line cannot be
        // parsed.
        t_status = 400;
        // The first true asks for a reply that closes the connection, as one request is served per
        // connection. The callback hands out the parsed path for the log; process_request is not
        // const, hence the cast.
        const_cast<OneRequestServer*>(this)->process_request(
            stream, true, closed, [&path](httplib::Request& r) { path = r.path; });
        t_device = nullptr;
        status = t_status;
        // The buffer still holds the request in front of the reply, so exactly its length is
        // skipped.
        return stream.get_buffer().substr(request.size());
    }

private:
    // One slot per thread, so connections served at the same time on different threads do not see
    // each other's device or status.
    static thread_local SimDevice* t_device;
    static thread_local int t_status;
};

thread_local SimDevice* OneRequestServer::t_device = nullptr;
thread_local int OneRequestServer::t_status = 0;

const OneRequestServer& server() {
    // Built once, on the first call; C++ makes that initialization thread-safe.
    static const OneRequestServer s;
    return s;
}

// A request head is small; a client that sends more without ending it is not a browser.
constexpr size_t kMaxHead = 16 * 1024;

}  // namespace

void serveWebConnection(SimDevice& device, net::Peer& peer, const LogLine& log) {
    try {
        std::string request;
        char buf[2048];
        // Searches all the text so far, as the blank line that ends the head may be split between
        // two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
            long n = peer.readSome(buf, sizeof buf);
            // A client that leaves early or exceeds the limit gets no reply and no log line:
            // 16,000 bytes held plus 500 more is over 16,384.
            if (n <= 0 || request.size() + static_cast<size_t>(n) > kMaxHead)
                return;
            request.append(buf, static_cast<size_t>(n));
        }
        // Drops whatever came after the head, such as a body or a second request.
        request.resize(request.find("\r\n\r\n") + 4);
        std::string path;
        int status = 0;
        const std::string reply = server().answer(device, request, path, status);
        peer.sendPiece(reply.data(), reply.size());
        peer.finish();
        if (log)
            log(device.address() + " web GET " + path + " -> " + std::to_string(status));
    } catch (...) {
    }
}

}  // namespace mfpsim
