// The Debian packages as a user gets them: made by debian/ (dpkg-buildpackage through
// scripts/make-package, from this build's install), checked with lintian, unpacked with dpkg-deb
// into a scratch root (no installation, no root needed), their programs run from there with
// our libraries found through their run paths, and their control data, manuals and completions
// checked. Each check skips with a message where its tool is missing (scripts/install-deps
// installs them all).
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testrun::run;

namespace {

// A plain substring search: "orvane" is also found in "orvanectl", which makes checks for absence
// strict and checks for presence loose.
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

bool have(const std::string& program) { return run("sh", {"-c", "command -v " + program}).exitCode == 0; }

// A final newline gives no extra empty line: "a\nb\n" yields two entries, and empty text yields
// none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The packages are made once for every test of this file.
class Packages : public ::testing::Test {
protected:
    // Stops at the first missing tool with the reason in s_skip; s_work is then still null, and
    // SetUp keeps the tests from touching it. Otherwise it builds the packages and unpacks all
    // three into one root, where they lie together as after an installation, but without running
    // their maintainer scripts.
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-buildpackage", "dh", "dpkg-deb", "dpkg-shlibdeps"})
            if (!have(tool)) {
                s_skip = std::string(tool) + " is not installed (dpkg-dev, debhelper): no package can be built here";
                return;
            }
        s_work = new testsupport::ScratchDir("package-test");
        // The result is kept rather than checked here, so that a failed build fails each test in
        // SetUp with the output of the script.
        s_made = run(ORVANE_SOURCE_DIR "/scripts/make-package", {s_work->str(), CMAKE_BINARY_DIR});
        // Has to be set before deb() is called, since the architecture is part of the file name.
        s_arch = firstLine(run("dpkg", {"--print-architecture"}).out);
        s_root = s_work->file("root");
        for (const char* name : {"orvane", "orvanectl", "orvane-sim"})
            run("dpkg-deb", {"-x", deb(name), s_root});
    }
    static void TearDownTestSuite() {
        delete s_work;
        s_work = nullptr;
    }
    // Runs before each test: a missing tool skips it, a failed build fails it, and in both cases
    // the test body does not run.
    void SetUp() override {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        ASSERT_EQ(s_made.exitCode, 0) << s_made.out << s_made.err;
    }
    static std::string deb(const std::string& package) {
        return s_work->file(package + "_" + ORVANE_VERSION + "_" + s_arch + ".deb");
    }
    // Cuts the newline that dpkg-deb prints after the value. When the output is empty,
    // find_last_not_of gives npos, and npos + 1 is 0, so the result is an empty string.
    static std::string field(const std::string& package, const char* name) {
        std::string value = run("dpkg-deb", {"-f", deb(package), name}).out;
        return value.substr(0, value.find_last_not_of('\n') + 1);
    }
    static std::string usr() { return s_root + "/usr/"; }

    static inline std::string s_skip;
    static inline testsupport::ScratchDir* s_work = nullptr;
    static inline testrun::Result s_made;
    static inline std::string s_arch;
    static inline std::string s_root;
};

}  // namespace

TEST_F(Packages, ControlDataNamesTheMaintainerTheHomepageAndWhatEachNeeds) {
    for (const char* package : {"orvane", "orvanectl", "orvane-sim"}) {
        EXPECT_EQ(field(package, "Package"), package);
        EXPECT_EQ(field(package, "Version"), ORVANE_VERSION);
        EXPECT_EQ(field(package, "Homepage"), "https://karst.org/orvane");
        const std::string maintainer = field(package, "Maintainer");
        EXPECT_TRUE(contains(maintainer, "@") && !contains(maintainer, "localhost")) << maintainer;
        EXPECT_FALSE(field(package, "Description").empty());
    }
    // The exact version ties the desktop program to the orvanectl package that brings the private
    // libraries it loads.
    const std::string desktop = field("orvane", "Depends");
    for (const char* d : {"orvanectl (= " ORVANE_VERSION ")", "qt6-qpa-plugins", "libqt6svg6", "libqt6widgets6",
                          "libqt6webenginewidgets6"})
        EXPECT_TRUE(contains(desktop, d)) << d << " in " << desktop;
    const std::string cli = field("orvanectl", "Depends");
    for (const char* d : {"adduser", "libcap2-bin", "libldap-2.5-0", "libsodium23", "libsqlite3-0"})
        EXPECT_TRUE(contains(cli, d)) << d << " in " << cli;
    EXPECT_FALSE(contains(cli, "orvane")) << "the libraries are inside: " << cli;
    EXPECT_FALSE(contains(field("orvane-sim", "Depends"), "orvane")) << "the simulator stands alone";

    // The discovery helper is kept to the group orvane, with its capability, at every configure.
    const std::string control = s_work->file("control");
    ASSERT_EQ(run("dpkg-deb", {"-e", deb("orvanectl"), control}).exitCode, 0);
    const std::string postinst = testrun::slurp(control + "/postinst");
    // The steps are looked for as text, quotes included, since running them would need root and
    // change the machine. Rewording postinst means changing these strings too. Adjacent literals
    // join, so the last one is the helper's full path under /usr.
    for (const char* step : {"addgroup --quiet --system orvane",
                             "dpkg-statoverride --update --add root orvane 0750 \"$helper\"",
                             "setcap cap_net_raw+ep \"$helper\"", "helper=/usr/" ORVANE_HELPER_DIR
                                                                  "/orvane-wirescan-helper"})
        EXPECT_TRUE(contains(postinst, step)) << step << " in\n" << postinst;
    // With -n the shell parses the script without executing it, so no group or capability is
    // touched.
    EXPECT_EQ(run("sh", {"-n", control + "/postinst"}).exitCode, 0);
    EXPECT_TRUE(contains(testrun::slurp(control + "/postrm"), "dpkg-statoverride --remove"));
    EXPECT_FALSE(fs::exists(control + "/shlibs")) << "private libraries promise no interface";
}

TEST_F(Packages, EachPackageHoldsItsPartAndNothingOfTheBuild) {
    const std::string lib = usr() + ORVANE_PRIVATE_LIBDIR + "/";
    struct Holds {
        const char* package;
        std::vector<std::string> files;
    };
    const std::vector<Holds> expected = {
        {"orvanectl",
         {"bin/orvanectl", ORVANE_HELPER_DIR "/orvane-wirescan-helper", ORVANE_PRIVATE_LIBDIR "/libdevxfer.so.1",
          ORVANE_PRIVATE_LIBDIR "/libmailbook.so.1", ORVANE_PRIVATE_LIBDIR "/liblookup.so.1",
          ORVANE_PRIVATE_LIBDIR "/libwirescan.so.1", "share/man/man1/orvanectl.1.gz",
          "share/bash-completion/completions/orvanectl", "share/zsh/vendor-completions/_orvanectl",
          "share/fish/vendor_completions.d/orvanectl.fish", "share/doc/orvanectl/copyright"}},
        {"orvane",
         {"bin/orvane", "share/applications/org.karst.Orvane.desktop", "share/metainfo/org.karst.Orvane.metainfo.xml",
          "share/icons/hicolor/scalable/apps/org.karst.Orvane.svg", "share/icons/hicolor/48x48/apps/org.karst.Orvane.png",
          "share/man/man1/orvane.1.gz", "share/orvane/Help.html", "share/doc/orvane/copyright"}},
        {"orvane-sim", {"bin/mfpsim", "share/man/man1/mfpsim.1.gz", "share/doc/orvane-sim/copyright"}},
    };
    for (const Holds& h : expected) {
        const std::string listing = run("dpkg-deb", {"-c", deb(h.package)}).out;
        // Requiring the line end or a link arrow after the name matches it whole: otherwise
        // bin/orvanectl would satisfy the search for bin/orvane.
        for (const std::string& f : h.files)
            EXPECT_TRUE(contains(listing, "./usr/" + f + "\n") || contains(listing, "./usr/" + f + " ->"))
                << h.package << " lacks " << f;
        // The blank after libdevxfer.so catches the unversioned link without hitting
        // libdevxfer.so.1, and .a with its newline matches only names that end there.
        for (const char* absent : {"/include/", "libdevxfer.so ", "_static", ".a\n", "bench_", "unit_", "gtest",
                                   "/usr/local"})
            EXPECT_FALSE(contains(listing, absent)) << h.package << " holds " << absent;
    }
    // The helper is root:orvane 0750 only once postinst has run; the package holds it plain.
    EXPECT_TRUE(fs::exists(lib + "libdevxfer.so.1"));
}

// No run path of an installed program or library is empty or points into a build tree: ours
// are relative to the file's own folder.
TEST_F(Packages, RunPathsAreRelativeAndNeverIntoTheBuildTree) {
    if (!have("readelf"))
        GTEST_SKIP() << "readelf is not installed (binutils)";
    // Checked at the end so that the test cannot pass by finding no ELF file. is_regular_file()
    // follows links, so a library and a link to it both count and the total may exceed eight.
    size_t elves = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(s_root)) {
        if (!e.is_regular_file() || e.path().string().find("/usr/share/") != std::string::npos)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        // Split into two literals because E is a hex digit: in one piece, the escape would run on
        // and read 7fE as its number.
        if (std::string(magic, 4) != "\x7f"
                                     "ELF")
            continue;
        ++elves;
        const std::string dynamic = run("readelf", {"-d", e.path().string()}).out;
        for (const std::string& line : lines(dynamic)) {
            if (!contains(line, "(RUNPATH)") && !contains(line, "(RPATH)"))
                continue;
            const size_t open = line.find('['), close = line.rfind(']');
            ASSERT_NE(open, std::string::npos) << line;
            const std::string value = line.substr(open + 1, close - open - 1);
            // Splitting finds empty entries at the front or in the middle, but not at the end:
            // "a::b" gives "a", "" and "b", while "a:" gives just "a". The check after the loop
            // covers that last case and a wholly empty value. The loader takes an empty entry as
            // the current folder.
            std::stringstream entries(value);
            for (std::string entry; std::getline(entries, entry, ':');) {
                EXPECT_FALSE(entry.empty()) << e.path() << ": an empty run-path entry in " << value;
                EXPECT_EQ(entry.rfind("$ORIGIN", 0), 0u) << e.path() << ": " << value;
            }
            EXPECT_FALSE(value.empty() || value.back() == ':' || value.front() == ':') << e.path() << ": " << value;
            EXPECT_FALSE(contains(value, CMAKE_BINARY_DIR)) << e.path() << ": " << value;
            EXPECT_FALSE(contains(value, ORVANE_SOURCE_DIR)) << e.path() << ": " << value;
        }
    }
    EXPECT_GE(elves, 8u);  // orvane, orvanectl, mfpsim, the helper, four libraries
}

TEST_F(Packages, LintianFindsNoErrorAndNoWarning) {
    if (!have("lintian"))
        GTEST_SKIP() << "lintian is not installed";
    // --pedantic adds the P tags, and a display limit of 0 lifts the cap on repeated tags, so that
    // none is held back.
    std::vector<std::string> args = {"--pedantic", "--tag-display-limit", "0"};
    for (const char* package : {"orvane", "orvanectl", "orvane-sim"})
        args.push_back(deb(package));
    args.push_back(s_work->file(std::string("orvane_") + ORVANE_VERSION + "_" + s_arch + ".changes"));
    const testrun::Result r = run("lintian", args);
    // Errors, warnings and pedantic tags are recognised by their prefix, so each shows as a
    // failure of its own; lines with other prefixes pass here.
    for (const std::string& line : lines(r.out))
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 || line.rfind("P: ", 0) == 0) << line;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(Packages, ManualsReadWithoutWarnings) {
    if (!have("man"))
        GTEST_SKIP() << "man is not installed (man-db)";
    struct Page {
        const char* file;
        std::vector<std::string> says;
    };
    const std::vector<Page> pages = {
        {"orvanectl.1.gz",
         {"addressbook", "phonebook", "profiles", "firmware update", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
          "SEE ALSO", "CrvdDevLst.nx", "nothing_to_do", "usermod -aG orvane"}},
        {"orvane.1.gz", {"--install-path", "--no-startup-window", "FILES", "Help.html", "SEE ALSO"}},
        {"mfpsim.1.gz", {"--devices", "--config", "--web-port", "EXAMPLES"}},
    };
    for (const Page& p : pages) {
        const std::string path = usr() + "share/man/man1/" + p.file;
        // MANWIDTH fixes the line width whatever the terminal, and col -b removes overstriking, so
        // that phrases can be found as plain text. The exit status of the pipe is that of col;
        // warnings from man show up in r.err.
        const testrun::Result r = run("sh", {"-c", "MANWIDTH=100 man --warnings -l '" + path + "' | col -b"});
        EXPECT_EQ(r.exitCode, 0) << p.file;
        EXPECT_EQ(r.err, "") << p.file << ": warnings";
        for (const std::string& text : p.says)
            EXPECT_TRUE(contains(r.out, text)) << p.file << " lacks " << text;
        // The benchmarks' and the tests' own options stay out.
        for (const char* internal : {"report-first-paint", "pause-unit-ms", CMAKE_BINARY_DIR})
            EXPECT_FALSE(contains(r.out, internal)) << p.file << " mentions " << internal;
    }
}

TEST_F(Packages, ProgramsRunWhereTheyLie) {
    ::unsetenv("LD_LIBRARY_PATH");
    // The configuration, data and runtime folders point into this scratch folder, and the programs
    // started below inherit that, so the user's own settings stay out. With LD_LIBRARY_PATH unset,
    // our libraries have to be found through the run paths.
    testsupport::ScratchDir home("package-test-home");
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.str().c_str(), 1);
    const std::string ctl = usr() + "bin/orvanectl";
    const testrun::Result version = run(ctl, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string("orvanectl ") + ORVANE_VERSION + "\n");
    // A path that ldd derives from $ORIGIN may contain /../, so both sides are made canonical
    // before their beginnings are compared.
    const std::string lib = fs::weakly_canonical(usr() + ORVANE_PRIVATE_LIBDIR).string();
    for (const std::string& program : {ctl, usr() + "bin/orvane"}) {
        const testrun::Result ldd = run("ldd", {program});
        for (const std::string& line : lines(ldd.out))
            for (const char* ours : {"libdevxfer", "liblookup", "libmailbook", "libwirescan"})
                if (contains(line, ours)) {
                    // From "libdevxfer.so.1 => /r/lib/libdevxfer.so.1 (0x7f00)" this takes
                    // /r/lib/libdevxfer.so.1. For "=> not found" there is no " (", so the rest of
                    // the line is taken, which does not begin with lib and fails the check.
                    const size_t from = line.find("=> ") + 3, to = line.find(" (", from);
                    const std::string found = fs::weakly_canonical(line.substr(from, to - from)).string();
                    EXPECT_EQ(found.rfind(lib, 0), 0u) << program << ": " << line;
                }
        EXPECT_FALSE(contains(ldd.out, "not found")) << ldd.out;
    }

    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.name = "Packaged";
    s.status = 16;
    const std::string ip = fleet.add(s).address();
    const testrun::Result status = run(ctl, {"status", ip});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(contains(status.out, "Packaged") && contains(status.out, "Printing")) << status.out;
    EXPECT_EQ(run(usr() + "bin/mfpsim", {"--help"}).exitCode, 0);

    // No display: --help answers all the same.
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // With the display variables gone, a program that connected to a display before reading its
    // options would fail here.
    const testrun::Result help = run(usr() + "bin/orvane", {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(contains(help.out, "--install-path")) << help.out;

    // The two validators are optional: a missing one leaves out its own check instead of skipping
    // the test, whose other checks have already run.
    if (have("desktop-file-validate")) {
        const testrun::Result r = run("desktop-file-validate", {usr() + "share/applications/org.karst.Orvane.desktop"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    if (have("appstreamcli")) {
        const testrun::Result r =
            run("appstreamcli", {"validate", "--no-net", usr() + "share/metainfo/org.karst.Orvane.metainfo.xml"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

// The completions offer the subcommands of the installed program, and for status the device
// list's addresses, never the files of the folder.
TEST_F(Packages, CompletionsOfferSubcommandsAndForStatusTheListsAddresses) {
    testsupport::ScratchDir home("package-test-completion");
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    mfpsim::Fleet fleet;
    const std::string ip = fleet.add().address();
    const std::string bin = usr() + "bin";
    // Fills the device list through the unpacked program, so that the completions have exactly one
    // address to offer. The checks below mean nothing without it, hence ASSERT.
    ASSERT_EQ(run(bin + "/orvanectl", {"devices", "add", ip}).exitCode, 0);
    // A decoy: env changes into this folder, so a completion that falls back to file names would
    // offer it. The stream is a temporary, closed at the end of the statement, so the file is
    // there before a shell runs.
    std::ofstream(home.file("some-file.csv")) << "x";
    // The unpacked bin comes first in PATH, so a completion that calls orvanectl gets this one;
    // $PATH itself is left for the shell to expand.
    const std::string env = "cd '" + home.str() + "'; PATH='" + bin + "':$PATH; ";

    struct Shell {
        const char* program;
        std::string script;  // prints the offers for "orvanectl dev" and then for "orvanectl status "
    };
    std::vector<Shell> shells;
    const std::string bash = usr() + "share/bash-completion/completions/orvanectl";
    // The script plays the part of the shell: COMP_CWORD counts words from 0, and COMP_POINT is
    // the cursor at the end of the line, 13 for "orvanectl dev" and 17 for "orvanectl status "
    // with its blank.
    if (fs::exists("/usr/share/bash-completion/bash_completion"))
        shells.push_back({"bash", env + "source /usr/share/bash-completion/bash_completion; source '" + bash +
                                      "'; COMP_WORDS=(orvanectl dev); COMP_CWORD=1; COMP_LINE='orvanectl dev'; "
                                      "COMP_POINT=13; _orvanectl; echo \"${COMPREPLY[*]}\"; "
                                      "COMP_WORDS=(orvanectl status ''); COMP_CWORD=2; COMP_LINE='orvanectl status '; "
                                      "COMP_POINT=17; _orvanectl; echo \"${COMPREPLY[*]}\""});
    if (have("fish"))
        shells.push_back({"fish", env + "fish --no-config -c \"source '" + usr() +
                                      "share/fish/vendor_completions.d/orvanectl.fish'; "
                                      "complete -C'orvanectl dev' | string join ' '; "
                                      "complete -C'orvanectl status ' | string join ' '\""});
    if (have("zsh"))
        // The completion function with compadd and _files standing in for the completion system.
        shells.push_back({"zsh", env + "zsh -f -c 'offers=(); compadd() { shift; offers+=(\"$@\"); }; "
                                     "_files() { offers+=(FILES) }; source " + usr() +
                                     "share/zsh/vendor-completions/_orvanectl >/dev/null 2>&1; "
                                     "words=(orvanectl dev); CURRENT=2; PREFIX=dev; offers=(); _orvanectl; "
                                     "print -r -- ${(M)offers:#dev*}; "
                                     "words=(orvanectl status \"\"); CURRENT=3; PREFIX=; offers=(); _orvanectl; "
                                     "print -r -- $offers'"});
    if (shells.empty())
        GTEST_SKIP() << "none of bash-completion, fish and zsh is installed";
    for (const Shell& s : shells) {
        // The bash script uses arrays and source and so needs bash itself; the other two only
        // start their own shell from sh.
        const testrun::Result r = run(std::string(s.program) == "bash" ? "bash" : "sh", {"-c", s.script});
        const std::vector<std::string> out = lines(r.out);
        ASSERT_EQ(out.size(), 2u) << s.program << ": " << r.out << r.err;
        EXPECT_EQ(out[0], "devices") << s.program << ": " << r.err;
        // Equality, not a search: a second offer on the line, such as some-file.csv, would fail
        // it.
        EXPECT_EQ(out[1], ip) << s.program << ": status offers the list's addresses only";
    }
}
