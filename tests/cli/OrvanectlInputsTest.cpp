// orvanectl's inputs as a user gives them: addresses that are strict or refused, numbers out of
// their range, an unknown command, and the files it is named, of every kind (missing, regular,
// FIFO, device, link, folder, "-") for every command that writes one or reads one.
#include "DeviceListBytes.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ListedDevice;
using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::string slurp(const std::string& path) {
    return testrun::slurp(path);
}
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string join(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args)
        out += (out.empty() ? "" : " ") + (a.empty() ? std::string("\"\"") : a);
    return out;
}

mode_t kindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads a FIFO on a thread of its own until its writer closes it. A program that never opens
// the FIFO cannot hold the test: finish() opens it for writing itself, which ends the read.
class FifoReader {
  public:
    explicit FifoReader(std::string path) : m_path(std::move(path)) {
        m_thread = std::thread([this] {
            const int fd = ::open(m_path.c_str(), O_RDONLY);
            if (fd < 0)
                return;
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                m_bytes.append(buffer, size_t(n));
            ::close(fd);
        });
    }
    ~FifoReader() { finish(); }
    const std::string& finish() {
        if (m_thread.joinable()) {
            const int unblock = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                ::close(unblock);
            m_thread.join();
        }
        return m_bytes;
    }

  private:
    std::string m_path;
    std::string m_bytes;
    std::thread m_thread;
};

class Inputs : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--pause-unit-ms", "0", "--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }
    std::string file(const std::string& name) const { return m_work.file(name); }
    std::string listPath() const { return m_folder.file("CrvdDevLst.nx"); }

    ScratchDir m_home{"inputs-cli-home"};
    ScratchDir m_folder{"inputs-cli-install"};
    ScratchDir m_work{"inputs-cli"};
    mfpsim::Fleet m_fleet;
};

}  // namespace

// ---- addresses ---------------------------------------------------------------------------

TEST_F(Inputs, EveryAddressArgumentTakesOnlyAStrictIPv4Address) {
    mfpsim::Device& d = m_fleet.add();
    const std::string out = file("out.bin");
    const std::string csv = file("book.csv");
    spit(csv, "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n");
    // What the C library would read as other addresses, and what is no address at all.
    const std::vector<std::string> refused = {"1.2.3",      "127.060.0.1", "notanip",    "1.2.3.4.5",
                                              "01.2.3.4",   "1.2.3.256",   " 127.0.0.1", "127.0.0.1 ",
                                              "0x7f.0.0.1", "127.0.0.1/8", "127.0.0.1.", ""};
    const std::vector<std::function<std::vector<std::string>(const std::string&)>> commands = {
        [](const std::string& ip) {
            return std::vector<std::string>{"status", ip};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"info", ip};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"addressbook", "show", ip};
        },
        [&](const std::string& ip) {
            return std::vector<std::string>{"addressbook", "import", ip, csv};
        },
        [&](const std::string& ip) {
            return std::vector<std::string>{"addressbook", "import", csv, "--to", ip};
        },
        [&](const std::string& ip) {
            return std::vector<std::string>{"addressbook", "copy", d.address(), ip};
        },
        [&](const std::string& ip) {
            return std::vector<std::string>{"transfer", "download", ip, "2", out};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"devices", "add", ip};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"devices", "offline", ip};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"backup", "list", ip};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"set-address", "00:11:22:33:44:55", ip, "255.255.255.0", "10.0.0.1"};
        },
        [](const std::string& ip) {
            return std::vector<std::string>{"set-address", "00:11:22:33:44:55", "10.0.0.2", "255.255.255.0", ip};
        },
    };
    for (const std::string& text : refused) {
        for (const auto& command : commands) {
            const std::vector<std::string> args = command(text);
            SCOPED_TRACE(join(args));
            auto r = ctl(args);
            EXPECT_EQ(r.exitCode, 2) << r.err;
            // An empty text: --to passes an empty piece over and then names no device; the
            // positional that may be left out for --to is missing.
            if (text.empty()) {
                EXPECT_TRUE(contains(r.err, "not an IPv4 address: \n") || contains(r.err, "names no device") ||
                            contains(r.err, "IP is required"))
                    << r.err;
            } else {
                EXPECT_TRUE(contains(r.err, "not an IPv4 address: " + text + "\n")) << r.err;
            }
        }
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(listPath())) << "no device was added";
    EXPECT_TRUE(d.state().requests.empty() && d.state().sessions.empty()) << "the device was never asked";

    auto ok = ctl({"status", d.address()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

TEST_F(Inputs, ServerAndListenAddressesThatLookLikeAddressesMustBeStrict) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"ldap", "add", "1.2.3"}, 2, "not an IPv4 address: 1.2.3"},
        {{"ldap", "add", "127.060.0.1:389"}, 2, "not an IPv4 address: 127.060.0.1"},
        {{"ldap", "add", "ldap://0x7f.1:389/"}, 2, "not an IPv4 address: 0x7f.1"},
        {{"ldap", "add", "ldap://dir.example.com ldaps://10.1.2"}, 2, "not an IPv4 address: 10.1.2"},
        {{"exporter", "--listen", "127.1:0"}, 2, "not an IPv4 address: 127.1"},
        {{"ldap", "add", "dir.example.com"}, 0, "Added LDAP server dir.example.com"},
        {{"ldap", "add", "ldaps://10.1.2.3:636"}, 0, "Added LDAP server ldaps://10.1.2.3:636"},
        {{"ldap", "add", "[::1]:389"}, 0, "Added LDAP server [::1]:389"},
        {{"ldap", "add", "ldap1"}, 0, "Added LDAP server ldap1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.args));
        auto r = ctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out + r.err, c.message)) << r.out << r.err;
    }
    auto servers = ctl({"ldap", "servers"});
    EXPECT_FALSE(contains(servers.out, "1.2.3\n")) << servers.out;
    EXPECT_FALSE(contains(servers.out, "127.060")) << servers.out;
}

TEST_F(Inputs, AListEntryThatIsNoStrictAddressIsKeptListedAndNeverAsked) {
    mfpsim::Device& d = m_fleet.add();
    mfpsim::Device& added = m_fleet.add();
    mfpsim::Device& shadow = m_fleet.add();
    // A list of another installation: its first entry, in octal parts, is the shadow device's
    // address to the C library.
    std::string octal;
    for (size_t at = 0; at <= shadow.address().size();) {
        size_t end = shadow.address().find('.', at);
        if (end == std::string::npos)
            end = shadow.address().size();
        char part[8];
        std::snprintf(part, sizeof part, "0%o", unsigned(std::stoi(shadow.address().substr(at, end - at))));
        octal += (octal.empty() ? "" : ".") + std::string(part);
        at = end + 1;
    }
    const std::vector<ListedDevice> listed = {{"Old", octal, ""}, {"Floor", d.address(), "001122334455"}};
    testsupport::writeDeviceList(listPath(), listed);
    testsupport::keepOfflineChoices(m_home.file("config"));  // every device on-line

    auto list = ctl({"devices", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(contains(list.out, octal)) << list.out;
    EXPECT_TRUE(contains(list.err, "not an IPv4 address: " + octal + " in the device list")) << list.err;

    auto status = ctl({"--json", "status", "--all"});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(contains(status.err, octal + ": not an IPv4 address: " + octal + " in the device list: not asked"))
        << status.err;
    EXPECT_FALSE(contains(status.err, d.address() + ":")) << "the other device answered: " << status.err;

    const std::string csv = file("book.csv");
    spit(csv, "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n"
              "Ann,ann@example.com,,,E,1,e,0,,\r\n");
    auto fleetRun = ctl({"addressbook", "import", csv, "--all", "--dry-run"});
    EXPECT_EQ(fleetRun.exitCode, 0) << fleetRun.err;
    EXPECT_TRUE(contains(fleetRun.err, "left out: " + octal + " of the device list")) << fleetRun.err;
    EXPECT_TRUE(contains(fleetRun.out, "1 of 1 devices succeeded")) << fleetRun.out;

    // Writing the list keeps the entry as it was.
    ASSERT_EQ(ctl({"devices", "add", added.address()}).exitCode, 0);
    std::vector<ListedDevice> three = listed;
    three.push_back({added.state().name, added.address(), added.state().mac});
    EXPECT_EQ(slurp(listPath()), testsupport::deviceListBytes(three));

    auto notListed = ctl({"--yes", "devices", "remove", "1.2.3"});
    EXPECT_EQ(notListed.exitCode, 2);
    EXPECT_TRUE(contains(notListed.err, "not an IPv4 address: 1.2.3")) << notListed.err;
    auto removed = ctl({"--yes", "devices", "remove", octal});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(slurp(listPath()), testsupport::deviceListBytes({three[1], three[2]}));
    EXPECT_TRUE(shadow.state().requests.empty() && shadow.state().sessions.empty())
        << octal << " reached " << shadow.address();
}

// ---- numbers, selections and commands ------------------------------------------------------

TEST_F(Inputs, ValuesOutsideTheirRangeAreUsageErrorsThatTouchNothing) {
    mfpsim::Device& d = m_fleet.add();
    const std::string out = file("out.bin");
    const std::string image = file("fw.bin");
    const std::string payload(100, 'x');
    spit(image, payload);
    const std::string csv = file("book.csv");
    spit(csv, "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n"
              "Ann,ann@example.com,,,E,1,e,0,,\r\n");
    const std::string vcf = file("book.vcf");
    spit(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@example.com\r\nEND:VCARD\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"transfer", "download", d.address(), "11", out}, "11 is not a download type (0 to 10)"},
        {{"transfer", "download", d.address(), "x", out}, "x is not a download type"},
        {{"transfer", "upload", d.address(), "33", image}, "33 is not an upload type (0 to 32, but not 12)"},
        {{"transfer", "upload", d.address(), "12", image}, "12 is not an upload type"},
        {{"image", "add-checksum", "9", image, "--check-info", "01020304"}, "9 is not an image kind (0 to 5)"},
        {{"image", "verify", "6", image}, "6 is not an image kind"},
        {{"image", "info", "70000", image}, "70000 is not an image kind"},
        {{"addressbook", "import", d.address(), csv, "--select", ""}, "an empty list selects no row"},
        {{"addressbook", "import", csv, "--to", d.address(), "--select", ""}, "an empty list selects no row"},
        {{"addressbook", "import", d.address(), csv, "--select", "1,x"}, "\"x\" is not a row number"},
        {{"addressbook", "copy", d.address(), d.address(), "--select", ""}, "an empty list selects no row"},
        {{"profiles", "import", d.address(), csv, "--select", ""}, "an empty list selects no row"},
        {{"ldap", "import", d.address(), "srv", "--name", "a", "--select", ""}, "an empty list selects no row"},
        {{"mail", "import", d.address(), "--source", vcf, "--select", ""}, "an empty name selects no entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.args));
        auto r = ctl(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(slurp(image), payload) << "the image is neither padded nor given a trailer";
    EXPECT_TRUE(d.state().requests.empty() && d.state().sessions.empty()) << "the device was never asked";
    EXPECT_FALSE(fs::exists(m_folder.file("Backups"))) << "no write began, so no backup was taken";
}

TEST_F(Inputs, AnUnknownCommandNamesItself) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"frob"}, "orvanectl: unknown command 'frob'; see orvanectl --help\n"},
        {{"--json", "frob", "1.2.3.4"}, "orvanectl: unknown command 'frob'; see orvanectl --help\n"},
        {{"addressbook", "frob"}, "orvanectl addressbook: unknown command 'frob'; see orvanectl addressbook --help\n"},
        {{"devices", "lsit"}, "orvanectl devices: unknown command 'lsit'; see orvanectl devices --help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(join(c.args));
        auto r = ctl(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.message);
    }
    // An unknown option is not a command: the parser's own message stays.
    auto option = ctl({"status", "--frob"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_FALSE(contains(option.err, "unknown command")) << option.err;
    EXPECT_TRUE(contains(option.err, "--frob")) << option.err;
}

// ---- output files ------------------------------------------------------------------------------

// Every command that writes a file the user names, against every kind of path, with what is
// left on disk afterwards. The bytes a new file gets are the reference for the other kinds.
TEST_F(Inputs, EveryOutputFileFollowsOneRule) {
    mfpsim::DeviceState state;
    simbooks::fillBook(state, 2);
    state.profiles.push_back(simbooks::simProfile("Scans"));
    mfpsim::Device& d = m_fleet.add(state);
    const std::string profile = file("profile.bin");
    ASSERT_EQ(ctl({"colour", "download", d.address(), profile}).exitCode, 0);

    struct Writer {
        std::string name;
        std::function<std::vector<std::string>(const std::string& out)> args;
    };
    const std::string ip = d.address();
    const std::vector<Writer> writers = {
        {"transfer download",
         [&](const std::string& o) {
             return std::vector<std::string>{"transfer", "download", ip, "2", o};
         }},
        {"colour download",
         [&](const std::string& o) {
             return std::vector<std::string>{"colour", "download", ip, o};
         }},
        {"colour adjust",
         [&](const std::string& o) {
             return std::vector<std::string>{"colour", "adjust", profile, "--space", "rgb", "--red", "40", "--out", o};
         }},
        {"colour preview",
         [&](const std::string& o) {
             return std::vector<std::string>{"colour", "preview", profile, "--red", "40", "--out", o};
         }},
        {"addressbook export",
         [&](const std::string& o) {
             return std::vector<std::string>{"addressbook", "export", ip, o};
         }},
        {"phonebook export",
         [&](const std::string& o) {
             return std::vector<std::string>{"phonebook", "export", ip, o};
         }},
        {"profiles export",
         [&](const std::string& o) {
             return std::vector<std::string>{"profiles", "export", ip, o};
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        ScratchDir dir("inputs-out");
        auto run = [&](const std::string& path, bool yes) {
            std::vector<std::string> args = w.args(path);
            if (yes)
                args.insert(args.begin(), "--yes");
            return ctl(args);
        };

        // Missing: a new file.
        auto created = run(dir.file("new"), false);
        ASSERT_EQ(created.exitCode, 0) << created.err;
        const std::string reference = slurp(dir.file("new"));
        ASSERT_FALSE(reference.empty());

        // An existing regular file: No without a terminal, replaced with --yes (its mode kept).
        spit(dir.file("regular"), "old");
        ::chmod(dir.file("regular").c_str(), 0640);
        auto refused = run(dir.file("regular"), false);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(contains(refused.err, "File already exists, overwrite? No")) << refused.err;
        EXPECT_EQ(slurp(dir.file("regular")), "old");
        auto replaced = run(dir.file("regular"), true);
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_EQ(slurp(dir.file("regular")), reference);
        EXPECT_EQ(fs::status(dir.file("regular")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

        // A link to a regular file: the same question, then the target is replaced and the link stays.
        spit(dir.file("target"), "old");
        fs::create_symlink("target", dir.file("link"));
        EXPECT_EQ(run(dir.file("link"), false).exitCode, 1);
        EXPECT_EQ(slurp(dir.file("target")), "old");
        auto throughLink = run(dir.file("link"), true);
        EXPECT_EQ(throughLink.exitCode, 0) << throughLink.err;
        EXPECT_EQ(kindOf(dir.file("link")), S_IFLNK);
        EXPECT_EQ(slurp(dir.file("target")), reference);

        // A link that names nothing yet: its target is made, asked nothing.
        fs::create_symlink("made-through-link", dir.file("dangling"));
        auto dangling = run(dir.file("dangling"), false);
        EXPECT_EQ(dangling.exitCode, 0) << dangling.err;
        EXPECT_EQ(kindOf(dir.file("dangling")), S_IFLNK);
        EXPECT_EQ(slurp(dir.file("made-through-link")), reference);

        // A FIFO is written to, never replaced, and a FIFO nobody reads is an error, not a wait.
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
        {
            FifoReader reader(dir.file("fifo"));
            auto piped = run(dir.file("fifo"), false);
            EXPECT_EQ(piped.exitCode, 0) << piped.err;
            EXPECT_EQ(reader.finish(), reference);
        }
        EXPECT_EQ(kindOf(dir.file("fifo")), S_IFIFO);
        auto unread = run(dir.file("fifo"), false);
        EXPECT_EQ(unread.exitCode, 1);
        EXPECT_TRUE(contains(unread.err, "no program reads from")) << unread.err;
        EXPECT_EQ(kindOf(dir.file("fifo")), S_IFIFO);

        // Character devices are written to: /dev/null takes it, /dev/full says why it did not.
        EXPECT_EQ(run("/dev/null", false).exitCode, 0);
        EXPECT_EQ(kindOf("/dev/null"), S_IFCHR);
        auto full = run("/dev/full", false);
        EXPECT_EQ(full.exitCode, 1);
        EXPECT_TRUE(contains(full.err, "No space left on device")) << full.err;
        EXPECT_EQ(kindOf("/dev/full"), S_IFCHR);

        // A folder is refused before anything is written.
        fs::create_directory(dir.file("folder"));
        auto folder = run(dir.file("folder"), true);
        EXPECT_EQ(folder.exitCode, 1);
        EXPECT_TRUE(contains(folder.err, "is a folder")) << folder.err;
        EXPECT_TRUE(fs::is_empty(dir.file("folder")));

        // "-": the file on stdout alone, the report on stderr.
        auto out = run("-", false);
        EXPECT_EQ(out.exitCode, 0) << out.err;
        EXPECT_EQ(out.out, reference);
        EXPECT_FALSE(fs::exists("-"));

        // Nothing else was left beside the files.
        EXPECT_EQ(dir.entries(), (std::set<std::string>{"new", "regular", "target", "link", "dangling",
                                                        "made-through-link", "fifo", "folder"}));
    }
}

// ---- input files -----------------------------------------------------------------------------

// Every command that reads a file, handed a FIFO or a folder: refused at once, nothing sent or
// written. (A FIFO nobody writes to would hold a reader for ever.)
TEST_F(Inputs, AFifoOrAFolderWhereAFileIsExpectedIsRefusedAtOnce) {
    mfpsim::Device& d = m_fleet.add();
    const std::string ip = d.address();
    const std::string out = file("out.bin");
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_directory(file("folder"));
    const std::vector<std::function<std::vector<std::string>(const std::string& in)>> readers = {
        [&](const std::string& in) {
            return std::vector<std::string>{"transfer", "upload", ip, "4", in};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"image", "verify", "0", in};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"image", "info", "1", in};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"image", "add-checksum", "1", in, "--check-info", "01020304"};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"image", "elf", in};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"colour-table", "info", in};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"firmware", "inspect", in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"firmware", "update", ip, in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"firmware", "update", in, "--to", ip};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"colour", "upload", ip, in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"colour", "upload", in, "--to", ip};
        },
        [](const std::string& in) {
            return std::vector<std::string>{"colour", "info", in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"colour", "adjust", in, "--space", "rgb", "--out", out};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"colour", "preview", in, "--out", out};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"addressbook", "import", ip, in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"addressbook", "import", in, "--to", ip};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"phonebook", "import", ip, in};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"profiles", "import", in, "--to", ip};
        },
        [&](const std::string& in) {
            return std::vector<std::string>{"restore", ip, in};
        },
    };
    for (const std::string kind : {"fifo", "folder"}) {
        const std::string in = file(kind);
        for (const auto& reader : readers) {
            const std::vector<std::string> args = reader(in);
            SCOPED_TRACE(join(args));
            auto r = ctl(args);
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_TRUE(contains(r.err, in + " is " + (kind == "fifo" ? "a FIFO" : "a folder"))) << r.err;
        }
    }
    // The mail client's book may be a folder, never a FIFO.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"mail", "list", "--source", file("fifo")},
          std::vector<std::string>{"mail", "import", ip, "--source", file("fifo"), "--all"}}) {
        SCOPED_TRACE(join(args));
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, "--source: " + file("fifo") + " is a FIFO, not a file or a folder")) << r.err;
    }
    EXPECT_EQ(ctl({"mail", "list", "--source", file("folder")}).exitCode, 0);

    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(kindOf(file("fifo")), S_IFIFO);
    EXPECT_TRUE(fs::is_empty(file("folder")));
    EXPECT_TRUE(d.state().requests.empty() && d.state().sessions.empty()) << "the device was never asked";
    EXPECT_FALSE(fs::exists(m_folder.file("Backups"))) << "no write began";
}
