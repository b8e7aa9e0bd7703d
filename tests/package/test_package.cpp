// The Debian package as a user gets it: built once with CPack from this build, unpacked with
// dpkg-deb into a scratch root (no installation, no root needed), its programs run from there
// with our libraries found through their run paths, and its contents and control data checked.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testrun::run;

namespace {

// Builds the package with CPack, takes it apart with dpkg-deb, and checks its control data, its
// file list and its programs run from the unpacked tree. All of it is one test because the steps
// build on each other: the archive's name needs the architecture, the file checks need the
// unpacked root, and the programs need that root and the environment set before them. Outside
// programs are started through run, whose exit code and output the checks read. A missing
// packaging tool skips the whole test, a missing validator only its own check.
bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// command is built into the shell, so it has to go through sh. The name is pasted in unquoted and
// must therefore be a plain word.
bool have(const std::string& program) { return run("sh", {"-c", "command -v " + program}).exitCode == 0; }

// The newline at the end of a text adds no empty line: "a\nb\n" gives two entries, and an empty
// text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

}  // namespace

TEST(Package, BuildsUnpacksAndRunsFromWhereverItLies) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (!have(tool))
            GTEST_SKIP() << tool << " is not installed (dpkg-dev): no package can be built here";

    testsupport::ScratchDir work("package-test");
    auto built = run(CPACK_PATH, {"-G", "DEB", "--config", CPACK_CONFIG, "-B", work.str()});
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    std::string arch = run("dpkg", {"--print-architecture"}).out;
    // Cuts the newline that dpkg prints, so "amd64\n" becomes the amd64 in the name of the
    // archive.
    arch = arch.substr(0, arch.find('\n'));
    const std::string deb = work.file(std::string("orvane_") + ORVANE_VERSION + "_" + arch + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << built.out;

    // ---- control data ----
    auto field = [&](const char* name) {
        std::string value = run("dpkg-deb", {"-f", deb, name}).out;
        // Drops the newlines at the end. If the field is empty, find_last_not_of returns npos,
        // npos + 1 wraps to 0, and the result is an empty string.
        return value.substr(0, value.find_last_not_of('\n') + 1);
    };
    EXPECT_EQ(field("Package"), "orvane");
    EXPECT_EQ(field("Version"), ORVANE_VERSION);
    const std::string depends = field("Depends");
    for (const char* dependency : {"libcap2-bin", "libqt6widgets6", "libqt6webenginewidgets6", "libldap-2.5-0",
                                   "libsodium23", "libsqlite3-0", "libqt6svg6", "qt6-qpa-plugins"})
        EXPECT_TRUE(contains(depends, dependency)) << dependency << " in " << depends;
    EXPECT_FALSE(contains(depends, "orvane")) << depends;  // our own libraries are inside

    const std::string control = work.file("control");
    ASSERT_EQ(run("dpkg-deb", {"-e", deb, control}).exitCode, 0);
    const std::string postinst = testrun::slurp(control + "/postinst");
    EXPECT_TRUE(contains(postinst, "setcap cap_net_raw+ep \"$helper\"")) << postinst;
    EXPECT_TRUE(contains(postinst, "helper=\"/usr/" ORVANE_LIBEXECDIR "/orvane/orvane-wirescan-helper\"")) << postinst;
    // With -n the shell only parses the script. Running it would try to set a capability on a
    // helper under the real /usr.
    EXPECT_EQ(run("sh", {"-n", control + "/postinst"}).exitCode, 0);
    EXPECT_EQ(fs::status(control + "/postinst").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(contains(testrun::slurp(control + "/triggers"), "activate-noawait ldconfig"));
    EXPECT_TRUE(contains(testrun::slurp(control + "/shlibs"), "libdevxfer 1 orvane"));

    // ---- contents ----
    const std::string root = work.file("root");
    // Unpacking with -x runs no maintainer script, so postinst has not touched the files in this
    // tree.
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, root}).exitCode, 0);
    const std::string usr = root + "/usr/";
    const std::string lib = usr + ORVANE_LIBDIR + "/";
    const std::vector<std::string> expected = {
        usr + "bin/orvane",
        usr + "bin/orvanectl",
        usr + ORVANE_LIBEXECDIR + "/orvane/orvane-wirescan-helper",
        lib + "libdevxfer.so.1",
        lib + "libmailbook.so.1",
        lib + "liblookup.so.1",
        lib + "libwirescan.so.1",
        lib + "libdevxfer.so",
        usr + "include/orvane/devxfer.h",
        usr + "include/orvane/mailbook.h",
        usr + "include/orvane/lookup.h",
        usr + "include/orvane/wirescan.h",
        usr + "share/applications/org.karst.Orvane.desktop",
        usr + "share/metainfo/org.karst.Orvane.metainfo.xml",
        usr + "share/icons/hicolor/scalable/apps/org.karst.Orvane.svg",
        usr + "share/icons/hicolor/48x48/apps/org.karst.Orvane.png",
        usr + "share/icons/hicolor/256x256/apps/org.karst.Orvane.png",
        usr + "share/man/man1/orvane.1.gz",
        usr + "share/man/man1/orvanectl.1.gz",
        usr + "share/bash-completion/completions/orvanectl",
        usr + "share/orvane/Help.html",
    };
    for (const std::string& path : expected)
        EXPECT_TRUE(fs::exists(path)) << path;
    // What only the build and the tests need stays out.
    auto listing = run("dpkg-deb", {"-c", deb}).out;
    // These are plain substrings of the whole listing. The newline in ".a\n" ties that one to the
    // end of a line, so it finds static libraries and not a ".a" in the middle of a name.
    for (const char* absent : {"mfpsim", "_static", ".a\n", "bench_", "unit_", "gtest"})
        EXPECT_FALSE(contains(listing, absent)) << absent;

    // ---- the programs, run where they lie ----
    ::unsetenv("LD_LIBRARY_PATH");
    // The XDG directories point in here, away from the settings and data of whoever runs the test.
    // The object must live until the last program has run.
    testsupport::ScratchDir home("package-test-home");
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.str().c_str(), 1);
    const std::string ctl = usr + "bin/orvanectl";
    auto version = run(ctl, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string("orvanectl ") + ORVANE_VERSION + "\n");
    // Our libraries come from the unpacked tree, none from the build tree or the system.
    for (const std::string& program : {ctl, usr + "bin/orvane"}) {
        // ldd shows which file the loader would pick for each library, with the run paths of the
        // program taken into account.
        auto ldd = run("ldd", {program});
        for (const std::string& line : lines(ldd.out))
            for (const char* ours : {"libdevxfer", "liblookup", "libmailbook", "libwirescan"}) {
                if (contains(line, ours)) {
                    // In "libdevxfer.so.1 => /x/libdevxfer.so.1 (0x7f00)" this takes the part
                    // between "=> " and " (", the path. A library that was not found has no " (",
                    // so the rest of the line is taken and the check below fails.
                    const size_t from = line.find("=> ") + 3, to = line.find(" (", from);
                    // A run path may lead through ".." or a symbolic link, so both sides are
                    // brought to canonical form before they are compared.
                    const std::string found = fs::weakly_canonical(line.substr(from, to - from)).string();
                    // rfind with position 0 can match only at the start, so this asks whether the
                    // path begins with the unpacked library directory.
                    EXPECT_EQ(found.rfind(fs::weakly_canonical(lib).string(), 0), 0u) << program << ": " << line;
                }
            }
        EXPECT_FALSE(contains(ldd.out, "not found")) << ldd.out;
    }

    // The simulated device has to exist while orvanectl asks for its status, so the fleet lives to
    // the end of the test.
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.name = "Packaged";
    s.status = 16;
    const std::string ip = fleet.add(s).address();
    auto status = run(ctl, {"status", ip});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(contains(status.out, "Packaged")) << status.out;
    EXPECT_TRUE(contains(status.out, "Printing")) << status.out;

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform set above lets the Qt program start on a machine without a display.
    auto help = run(usr + "bin/orvane", {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(contains(help.out, "--install-path")) << help.out;

    // ---- what the desktop and the shell read ----
    if (have("desktop-file-validate")) {
        auto r = run("desktop-file-validate", {usr + "share/applications/org.karst.Orvane.desktop"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    if (have("appstreamcli")) {
        // --no-net keeps the validation from reaching out to the addresses in the metadata, so the
        // result doesn't depend on a connection.
        auto r = run("appstreamcli", {"validate", "--no-net", usr + "share/metainfo/org.karst.Orvane.metainfo.xml"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    auto page = run("sh", {"-c", "gzip -dc '" + usr + "share/man/man1/orvanectl.1.gz'"});
    EXPECT_TRUE(contains(page.out, ".TH ORVANECTL \"1\"")) << page.out.substr(0, 200);
    // The man page source writes each hyphen of an option as "\-", and the C++ literal doubles the
    // backslash.
    EXPECT_TRUE(contains(page.out, "\\-\\-install\\-path")) << "the options of --help";
    EXPECT_FALSE(contains(page.out, CMAKE_BINARY_DIR)) << "a build path in the man page";
    const std::string completion = usr + "share/bash-completion/completions/orvanectl";
    if (fs::exists("/usr/share/bash-completion/bash_completion")) {
        // Sets by hand what bash provides when Tab is pressed: word 1 is the one being completed,
        // and 13 is the length of "orvanectl dev", with the cursor at its end. The unpacked bin
        // directory comes first in PATH, so that an orvanectl called by name is the packaged one.
        const std::string script = "source /usr/share/bash-completion/bash_completion; source '" + completion +
                                   "'; PATH='" + usr + "bin':$PATH; COMP_WORDS=(orvanectl dev); COMP_CWORD=1; "
                                   "COMP_LINE='orvanectl dev'; COMP_POINT=13; _orvanectl; echo \"${COMPREPLY[*]}\"";
        auto r = run("bash", {"-c", script});
        // The completion must offer exactly one word, since echo would print several on the same
        // line.
        EXPECT_EQ(r.out, "devices\n") << r.err;
    }
}
