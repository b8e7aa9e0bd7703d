// orvanectl exporter: the device list's devices for Prometheus. Passes run one after the other
// on a period of their own; a scrape of /metrics is answered at once with the text of the last
// pass that ended, so scrapes never start device traffic and never wait for it.
#include "Cli.h"
#include "DeviceList.h"
#include "Fleet.h"
#include "MetricsServer.h"
#include "Monitor.h"
#include "WebConfig.h"

#include "core/IPAddress.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/SecretText.h"
#include "core/devicelist/ViewRules.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

namespace orvanectl {

namespace {

// Appends v with the shortest text that reads back as the same double.
void appendNumber(std::string& out, double v) {
    // 32 characters hold the shortest form of any double, which needs at most 24, so the
    // conversion cannot run out of room. to_chars writes no terminating zero, hence the append by
    // range. For example, 0.25 gives "0.25" and 1700000000 gives "1.7e+09".
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

// One metric family: its HELP and TYPE lines, then its samples.
class Family {
public:
    // Writes the header lines at construction, so a family must be created only after the samples
    // of the one before it are written; otherwise samples land under the wrong header. The object
    // keeps a reference to the output and the bare name pointer, and both must outlive it.
    Family(std::string& out, const char* name, const char* type, const char* help) : m_out(out), m_name(name) {
        out += "# HELP ";
        out += name;
        out += ' ';
        out += help;
        out += "\n# TYPE ";
        out += name;
        out += ' ';
        out += type;
        out += '\n';
    }
    void sample(std::initializer_list<std::pair<const char*, std::string>> labels, double value) {
        m_out += m_name;
        if (labels.size()) {
            m_out += '{';
            bool first = true;
            for (const auto& l : labels) {
                if (!first)
                    m_out += ',';
                first = false;
                m_out += l.first;
                m_out += "=\"";
                m_out += EscapeLabelValue(l.second);
                m_out += '"';
            }
            m_out += '}';
        }
        m_out += ' ';
        appendNumber(m_out, value);
        m_out += '\n';
    }

private:
    std::string& m_out;
    const char* m_name;
};

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
size_t utf8Length(const std::string& s, size_t i) {
    // The cast matters where char is signed: a byte such as 0xC2 would otherwise be negative and
    // fail the range tests below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    // The allowed range of the second byte. Some lead bytes narrow it; later bytes always use the
    // full 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form. After 0xED one above 0x9F
        // would be a surrogate: ED A0 80 encodes U+D800 and is refused.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one above 0x8F would go past
        // U+10FFFF, the last code point.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read, since a sequence cut off at the end of the
    // string would be read past its end.
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

}  // namespace

// Makes any byte string fit for a quoted label value: valid UTF-8 is kept, broken bytes are
// replaced, and backslash, quote and line feed are escaped. A raw quote or line feed would end the
// value or the line early and spoil the text for the scraper.
std::string EscapeLabelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        const size_t n = utf8Length(value, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Skips only one byte, so that a valid character right after a broken sequence is not
            // lost. The bytes E2 82 41 give two replacement characters and then "A".
            ++i;
            continue;
        }
        if (n == 1) {
            const char c = value[i];
            if (c == '\\')
                out += "\\\\";
            else if (c == '"')
                out += "\\\"";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        } else {
            // A multi-byte sequence is copied whole; none of its bytes can equal a character that
            // needs escaping, as they are all 0x80 or above.
            out.append(value, i, n);
        }
        i += n;
    }
    return out;
}

std::string RenderMetrics(const WatchPass& pass, bool listReadable) {
    std::string out;
    out.reserve(256 + pass.targets.size() * 640);
    const size_t n = std::min(pass.targets.size(), pass.samples.size());
    auto each = [&](Family& f, auto&& write) {
        for (size_t i = 0; i < n; ++i)
            write(f, pass.targets[i], pass.samples[i]);
    };
    const bool havePass = pass.passes > 0;

    Family info(out, "orvane_device_info", "gauge", "Devices of the list: name and MAC address as the list keeps them.");
    each(info, [](Family& f, const WatchTarget& t, const WatchSample& s) {
        f.sample({{"device", t.ip}, {"name", t.name}, {"mac", t.mac}, {"kind", orvane::DeviceKindKeyword(s.kind)}}, 1);
    });
    Family offline(out, "orvane_device_offline", "gauge",
                   "1 for a device set off-line (orvanectl devices offline): it is not asked.");
    each(offline, [](Family& f, const WatchTarget& t, const WatchSample& s) { f.sample({{"device", t.ip}}, s.offline); });
    if (havePass) {
        Family up(out, "orvane_device_up", "gauge", "1 when the device answered the product check and the status query of the last pass.");
        each(up, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.offline)
                f.sample({{"device", t.ip}}, s.answered);
        });
        Family check(out, "orvane_device_product_check", "gauge",
                     "Product check of the last pass: 0 supported product, 1 another product, 2 no answer.");
        each(check, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.offline && s.kind == orvane::DeviceKind::Mfp)
                f.sample({{"device", t.ip}}, s.check);
        });
        Family status(out, "orvane_device_status", "gauge",
                      "The status word the device reported in the last pass (label word) and its state (the word AND 0xF7 by name).");
        each(status, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.offline && s.answered && s.status)
                f.sample({{"device", t.ip}, {"word", std::to_string(*s.status)}, {"state", s.state}}, 1);
        });
        Family level(out, "orvane_supply_level_ratio", "gauge",
                     "What is left of a supply (0 to 1; for a waste container the room left), as the device "
                     "reported it in the last pass; absent when its level is not known.");
        each(level, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.report)
                return;
            for (const orvane::stdprint::Supply& u : s.report->supplies)
                if (u.percent)
                    f.sample({{"device", t.ip}, {"supply", u.name}, {"colour", u.colour}, {"type", u.type}},
                             *u.percent / 100.0);
        });
        Family low(out, "orvane_supply_low", "gauge",
                   "1 when a supply is low or empty (the device's own mark, else 10 %), 0 otherwise.");
        each(low, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.report)
                return;
            for (const orvane::stdprint::Supply& u : s.report->supplies)
                if (u.state != orvane::stdprint::SupplyState::Unknown)
                    f.sample({{"device", t.ip}, {"supply", u.name}, {"colour", u.colour}, {"type", u.type}},
                             u.state == orvane::stdprint::SupplyState::Low ||
                                 u.state == orvane::stdprint::SupplyState::Empty);
        });
        Family empty(out, "orvane_supply_empty", "gauge", "1 when a supply is empty (or a waste container full).");
        each(empty, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.report)
                return;
            for (const orvane::stdprint::Supply& u : s.report->supplies)
                if (u.state != orvane::stdprint::SupplyState::Unknown)
                    f.sample({{"device", t.ip}, {"supply", u.name}, {"colour", u.colour}, {"type", u.type}},
                             u.state == orvane::stdprint::SupplyState::Empty);
        });
        Family pages(out, "orvane_page_count_total", "counter", "Pages the device has printed in its life.");
        each(pages, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (s.report && s.report->counters.total)
                f.sample({{"device", t.ip}, {"kind", orvane::DeviceKindKeyword(s.kind)}},
                         double(*s.report->counters.total));
        });
        Family alert(out, "orvane_printer_alert", "gauge", "An alert the device reported in the last pass.");
        each(alert, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.report)
                return;
            for (const orvane::stdprint::Alert& a : s.report->alerts)
                f.sample({{"device", t.ip},
                          {"severity", orvane::stdprint::AlertSeverityKeyword(a.severity)},
                          {"description", a.description}},
                         1);
        });
        Family last(out, "orvane_device_last_answer_timestamp_seconds", "gauge",
                    "When the device last answered a pass (Unix time).");
        each(last, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (s.lastAnswer)
                f.sample({{"device", t.ip}}, *s.lastAnswer);
        });
        Family duration(out, "orvane_device_query_duration_seconds", "gauge",
                        "How long the device's queries took in the last pass.");
        each(duration, [](Family& f, const WatchTarget& t, const WatchSample& s) {
            if (!s.offline)
                f.sample({{"device", t.ip}}, s.seconds);
        });
    }
    Family passes(out, "orvane_exporter_passes_total", "counter", "Passes over the device list since the exporter started.");
    passes.sample({}, double(pass.passes));
    if (havePass) {
        Family started(out, "orvane_exporter_last_pass_timestamp_seconds", "gauge", "When the last pass started (Unix time).");
        started.sample({}, pass.startedAt);
        Family took(out, "orvane_exporter_last_pass_duration_seconds", "gauge", "How long the last pass took.");
        took.sample({}, pass.seconds);
    }
    Family devices(out, "orvane_exporter_devices", "gauge", "Devices in the device list.");
    devices.sample({}, double(n));
    Family readable(out, "orvane_exporter_device_list_readable", "gauge",
                    "0 when the device list could not be read at the last pass (the devices read before are kept).");
    readable.sample({}, listReadable);
    return out;
}

bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        error = "\"" + text + "\" is not HOST:PORT (for example 127.0.0.1:9455)";
        return false;
    }
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) {
        error = "an IPv6 address goes in brackets: [" + host + "]" + text.substr(colon);
        return false;
    }
    // "127.1" would be read as 127.0.0.1 by the resolver: an address is a strict one.
    if (orvane::LooksLikeIPText(host) && !orvane::IsIPText(host)) {
        error = orvane::NotAnIPText(host);
        return false;
    }
    const std::string digits = text.substr(colon + 1);
    if (host.empty() || digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 65535) {
        error = "\"" + text + "\" is not HOST:PORT with a port from 0 to 65535";
        return false;
    }
    port = std::stoi(digits);
    return true;
}

// ---- the command ------------------------------------------------------------------------------------------

namespace {

struct ExporterArgs {
    std::string listen = "127.0.0.1:9455";
    unsigned interval = 0;
    unsigned parallel = 0;
    std::string webConfig;
};

// The last answer times after every pass, for the next start; a file that cannot be written is
// said once (the metrics go on).
void keepLastAnswers(Context& ctx, const std::string& path, const WatchPass& pass) {
    static bool told = false;
    std::string error;
    if (!WriteLastAnswers(path, pass, error) && !told) {
        told = true;
        note(ctx, "the last answer times cannot be kept in " + path + ": " + error);
    }
}

void serve(Context& ctx, const ExporterArgs& a) {
    streamingJsonRun();  // it serves its states; stdout says where
    std::string host, error;
    int port = 0;
    if (!ParseListenAddress(a.listen, host, port, error))
        throw CLI::ValidationError("--listen", error);
    orvane::SettingsStore& store = settings(ctx);
    // A folder that cannot be used ends the run here, before any thread starts.
    const std::string lastAnswers = LastAnswersPath(installFolder(ctx));
    const orvane::ListViewSettings view = orvane::ReadListViewSettings(store);
    const unsigned interval = a.interval ? a.interval : std::max<uint32_t>(1, view.refreshInterval);
    const unsigned askers = a.parallel ? a.parallel : std::max<uint32_t>(1, view.refreshAskers);

    WebConfig web;
    if (!a.webConfig.empty() && !LoadWebConfig(a.webConfig, web, error)) {
        fail(ctx, error);
        return;
    }
    // The TLS key and the passwords being checked are in this process's memory for the run:
    // no core dump holds them, and no other process of the user reads them through ptrace.
    if (web.tls() || !web.users.empty())
        orvane::KeepSecretsFromDumps();

    catchStopSignals();
    MetricsServer server(ServerLimits{}, web);
    if (!server.bind(host, port, error)) {
        fail(ctx, error);
        return;
    }
    if (!server.loopback() && a.webConfig.empty())
        note(ctx, "Warning: " + host +
                      " is not a loopback address and no --web-config is given: anyone who reaches it reads the "
                      "device list's names, addresses and states over plain HTTP without a password. Give a web "
                      "configuration with tls_server_config and basic_auth_users (see orvanectl exporter --help).");
    if (!server.start(error)) {
        fail(ctx, error);
        return;
    }
    FleetWatch::Options options;
    options.askers = askers;
    options.deviceTimeoutMs = orvane::ReadDeviceTimeoutMs(store);
    options.askReports = true;
    options.reports.mfpCommunity = orvane::ReadSnmpCommunity(store);
    options.reports.mfpPort = orvane::ReadSnmpPort(store);
    FleetWatch watch(options);
    watch.setKnownLastAnswers(ReadLastAnswers(lastAnswers));
    server.publish(RenderMetrics(watch.last(), true));
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    print(ctx, "Serving %s://%s:%d/metrics (a pass every %u s, %u devices side by side%s)\n",
          web.tls() ? "https" : "http", shown.c_str(), server.port(), interval, askers,
          web.users.empty() ? "" : ", a user name and password asked");
    ctx.out->flush();

    bool readable = true;
    std::vector<WatchTarget> targets;
    while (!stopRequested()) {
        const auto started = std::chrono::steady_clock::now();
        // The list and its off-line choices are read afresh for every pass: devices added or set
        // off-line meanwhile count.
        Context quiet = ctx;
        std::ostringstream discard;
        quiet.err = &discard;
        FleetList list;
        const bool wasReadable = readable;
        readable = readFleetList(quiet, list, false);
        if (readable) {
            targets.clear();
            for (const orvane::CorvidPtr& r : list.records)
                targets.push_back({r->GetIPAddress(), r->GetDeviceName(), r->GetMACAddress(),
                                   list.isOffline(r->GetIPAddress()), r});
        } else if (wasReadable) {
            // Said once, when the list goes bad; the metric tells on every scrape.
            *ctx.err << discard.str() << std::flush;
        }
        watch.setTargets(targets);
        // Settings too are read afresh (the list's read synced them): the bound of a device's turn.
        watch.setDeviceTimeoutMs(orvane::ReadDeviceTimeoutMs(store));
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread pass([&watch, finished] {
            watch.runPass(&stopRequested());
            *finished = true;
        });
        while (!*finished && !stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!*finished) {
            // A silent device may hold an asker for its whole wait: the run ends without it.
            server.stop();
            std::cout.flush();
            std::fflush(nullptr);
            ::_exit(kExitOk);
        }
        pass.join();
        if (!stopRequested())
            server.publish(RenderMetrics(watch.last(), readable));
        keepLastAnswers(ctx, lastAnswers, watch.last());
        const auto next = started + std::chrono::seconds(interval);
        while (!stopRequested() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.stop();
    ctx.exitCode = kExitOk;
}

}  // namespace

void addExporterCommand(CLI::App& app, Context& ctx) {
    auto a = std::make_shared<ExporterArgs>();
    auto* cmd = app.add_subcommand("exporter", "Serve the device list's states to Prometheus (HTTP /metrics) until "
                                               "Ctrl+C or SIGTERM");
    cmd->add_option("--listen", a->listen, "HOST:PORT to serve on (loopback unless told otherwise; port 0: any free one)")
        ->capture_default_str();
    cmd->add_option("--interval", a->interval,
                    "Seconds from the start of one pass over the devices to the next (the desktop's refresh interval "
                    "by default)")
        ->check(CLI::Range(1u, 86400u));
    cmd->add_option("--parallel", a->parallel, "Devices asked side by side (the desktop's setting, 8, by default)")
        ->check(CLI::Range(1u, kMaxParallel));
    cmd->add_option("--web-config", a->webConfig,
                    "A web configuration file (YAML, the Prometheus exporters' format): tls_server_config with "
                    "cert_file and key_file serves HTTPS; basic_auth_users maps user names to bcrypt hashes "
                    "(htpasswd -nBC 10 USER) and asks for them; http_server_config headers adds response headers. "
                    "Wanted for any --listen beyond loopback");
    cmd->callback([&ctx, a] { serve(ctx, *a); });
}

}  // namespace orvanectl
