// orvanectl exporter --web-config as an administrator sets it up: a certificate and key made
// with openssl, a bcrypt user, scraped over HTTPS with the certificate checked; a configuration
// that cannot be honoured ends the run before it serves; a --listen beyond loopback without a
// web configuration warns (in a network namespace of the test's own).
#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;
const std::string kPython = "/usr/bin/python3";
const std::string kOpenssl = "/usr/bin/openssl";

std::string address() { return "127.19." + std::to_string(201 + ::getpid() % 50) + ".1"; }

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Fetches the URL three times (no password, the right one, a wrong one), the certificate checked
// against ca and the host name; prints the statuses.
const std::string kClient = R"(
import base64, ssl, sys, urllib.request, urllib.error
url, ca = sys.argv[1], sys.argv[2]
context = ssl.create_default_context(cafile=ca)
out = []
for auth in [None, "alice:s3cret", "alice:wrong"]:
    request = urllib.request.Request(url)
    if auth:
        request.add_header("Authorization", "Basic " + base64.b64encode(auth.encode()).decode())
    try:
        with urllib.request.urlopen(request, context=context, timeout=10) as r:
            body = r.read().decode()
            out.append(str(r.status) + ("+text" if "orvane_exporter_passes_total" in body else ""))
    except urllib.error.HTTPError as e:
        out.append(str(e.code))
    except Exception as e:
        out.append("error " + type(e).__name__)
print(" ".join(out))
)";

const std::string kHash = R"(
import crypt, sys, warnings
warnings.simplefilter("ignore")
print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))
)";

class ExporterWeb : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kOpenssl.c_str(), X_OK) != 0 || ::access(kPython.c_str(), X_OK) != 0)
            GTEST_SKIP() << "openssl and python3 are needed (scripts/install-deps)";
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        const testrun::Result key = testrun::run(
            kOpenssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                       m_dir.file("key.pem"), "-out", m_dir.file("cert.pem"), "-days", "2", "-subj",
                       "/CN=" + address(), "-addext", "subjectAltName=IP:" + address()});
        ASSERT_EQ(key.exitCode, 0) << key.err;
        const testrun::Result hash = testrun::run(kPython, {"-c", kHash, "s3cret"});
        ASSERT_EQ(hash.exitCode, 0) << hash.err;
        m_hash = hash.out.substr(0, hash.out.find('\n'));
    }
    std::vector<std::string> exporter(const std::string& listen, const std::string& config) const {
        std::vector<std::string> args = {"--install-path", m_folder.str(), "exporter", "--listen", listen,
                                         "--interval", "3600"};
        if (!config.empty())
            args.insert(args.end(), {"--web-config", config});
        return args;
    }

    ScratchDir m_home{"exporter-web-home"};
    ScratchDir m_folder{"exporter-web"};
    ScratchDir m_dir{"exporter-web-keys"};
    std::string m_hash;
};

TEST_F(ExporterWeb, ServesHttpsAndAsksForTheUser) {
    const std::string config = m_dir.file("web.yml");
    write(config, "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\nbasic_auth_users:\n  alice: '" +
                      m_hash + "'\n");
    testrun::BackgroundProgram run(kCtl, exporter(address() + ":0", config));
    const std::string first = run.firstLine();
    ASSERT_TRUE(contains(first, "Serving https://" + address() + ":")) << first << run.err();
    EXPECT_TRUE(contains(first, "a user name and password asked")) << first;
    const int port = std::atoi(first.c_str() + first.find(address() + ":") + address().size() + 1);
    const std::string url = "https://" + address() + ":" + std::to_string(port) + "/metrics";
    // Until the first pass is published, the text has no passes line yet: any 200 with text will do.
    const testrun::Result fetched = testrun::run(kPython, {"-c", kClient, url, m_dir.file("cert.pem")});
    EXPECT_EQ(fetched.out, "401 200+text 401\n") << fetched.err;
    // Plain HTTP on the TLS port gets no text.
    const testrun::Result plain =
        testrun::run(kPython, {"-c", "import urllib.request,sys\ntry:\n  print(urllib.request.urlopen(sys.argv[1], "
                                     "timeout=5).status)\nexcept Exception as e:\n  print('refused')\n",
                               "http://" + address() + ":" + std::to_string(port) + "/metrics"});
    EXPECT_EQ(plain.out, "refused\n") << plain.err;
    EXPECT_FALSE(contains(run.err(), "Warning")) << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitCode(5000), 0) << run.err();
}

TEST_F(ExporterWeb, AConfigurationThatCannotBeHonouredEndsTheRun) {
    struct Case {
        std::string yaml, error;
    };
    const Case cases[] = {
        {"basic_auth_users:\n  alice: s3cret\n", "the hash of alice is not a bcrypt hash"},
        {"tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n  client_auth_type: RequireAnyClientCert\n",
         "is not supported"},
        // A key that is not the certificate's: no server starts.
        {"tls_server_config:\n  cert_file: cert.pem\n  key_file: other.pem\n", "cannot serve TLS"},
    };
    write(m_dir.file("other.pem"), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    for (const Case& c : cases) {
        write(m_dir.file("bad.yml"), c.yaml);
        const testrun::Result r = testrun::run(kCtl, exporter(address() + ":0", m_dir.file("bad.yml")));
        EXPECT_EQ(r.exitCode, 1) << c.yaml << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
        EXPECT_FALSE(contains(r.out, "Serving")) << r.out;
    }
    const testrun::Result missing = testrun::run(kCtl, exporter(address() + ":0", m_dir.file("none.yml")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "web configuration: ")) << missing.err;
}

// An address beyond loopback, in a network namespace of the test's own (a veth pair
// there, in no other namespace): the exporter serves and warns; on loopback it does not.
TEST_F(ExporterWeb, ListeningBeyondLoopbackWithoutAConfigurationWarns) {
    const std::string script =
        "ip link set lo up && ip link add orva type veth peer name orvb && ip addr add 10.19.0.1/24 dev orva && "
        "ip link set orva up && ip link set orvb up || exit 77\n"
        // The exporter until it says where it serves (however long a loaded machine takes to
        // start it), then SIGTERM; its output and its exit status as its own.
        "d=$(mktemp -d) || exit 1\n"
        "\"$@\" >\"$d/out\" 2>\"$d/err\" & pid=$!\n"
        "i=0; while ! grep -q Serving \"$d/out\" 2>/dev/null && kill -0 $pid 2>/dev/null && [ $i -lt 600 ]; do "
        "sleep 0.05; i=$((i+1)); done\n"
        "kill -TERM $pid 2>/dev/null; wait $pid; s=$?; cat \"$d/out\"; cat \"$d/err\" >&2; rm -rf \"$d\"; exit $s";
    std::vector<std::string> args = {"--net", "sh", "-c", script, "sh", kCtl};
    for (const std::string& a : exporter("10.19.0.1:0", ""))
        args.push_back(a);
    const testrun::Result r = testrun::run("/usr/bin/unshare", args);
    if (r.exitCode == 77 || contains(r.err, "unshare failed") || contains(r.err, "Operation not permitted"))
        GTEST_SKIP() << "no network namespace can be made here: " << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Serving http://10.19.0.1:")) << r.out;
    EXPECT_TRUE(contains(r.err, "Warning: 10.19.0.1 is not a loopback address and no --web-config is given")) << r.err;

    testrun::BackgroundProgram loopback(kCtl, exporter(address() + ":0", ""));
    EXPECT_TRUE(contains(loopback.firstLine(), "Serving http://")) << loopback.err();
    loopback.signal(SIGTERM);
    EXPECT_EQ(loopback.exitCode(5000), 0);
    EXPECT_FALSE(contains(loopback.err(), "Warning")) << loopback.err();
}

}  // namespace
