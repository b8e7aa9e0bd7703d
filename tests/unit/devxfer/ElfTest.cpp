#include "devxfer.h"
#include "image.h"
#include "image_fixtures.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>

using namespace imagefixtures;

namespace {

TEST(ElfLoad, FlattensTextAndDataAtTheirAddressesAndSkipsTheRest) {
    ScratchDir dir;
    const std::string input = dir.file("fw.old.axf");
    writeFile(input, buildElf(typicalProgram()));
    NameBuffer name = nameBuffer(input);
    unsigned length = 12345;

    ASSERT_EQ(Elf_load(name.data(), &length), 1);
    EXPECT_EQ(std::string(name.data()), dir.file("fw.ame"));  // cut at the first dot
    EXPECT_EQ(length, 0x240u);                                 // the end of .data; .bss adds nothing
    EXPECT_EQ(readFile(dir.file("fw.ame")), typicalFlatImage());
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"fw.old.axf", "fw.ame"}));
}

TEST(ElfLoad, FindsNamesCloseToTheEndOfTheFile) {
    // Linkers may put the name table last, so the names' look-up window runs past the end.
    ScratchDir dir;
    const std::string input = dir.file("fw.axf");
    writeFile(input, buildElf(typicalProgram(), true));
    NameBuffer name = nameBuffer(input);
    unsigned length = 0;
    ASSERT_EQ(Elf_load(name.data(), &length), 1);
    EXPECT_EQ(readFile(dir.file("fw.ame")), typicalFlatImage());
}

TEST(ElfLoad, PlacesSectionsOutOfAddressOrderAtTheirOwnAddresses) {
    struct Case {
        const char* what;
        std::vector<ElfSection> sections;
        Bytes flat;
    };
    Bytes low(8, 0x11), high(4, 0x22), wide(0x20, 0x33);
    Bytes lowThenGapThenHigh(0x104, 0);
    std::copy(low.begin(), low.end(), lowThenGapThenHigh.begin());
    std::copy(high.begin(), high.end(), lowThenGapThenHigh.begin() + 0x100);
    const std::vector<Case> cases = {
        {"higher section listed first",
         {{".text", SHT_PROGBITS, 0x100, high, 0}, {".data", SHT_PROGBITS, 0x0, low, 0}},
         lowThenGapThenHigh},
        {"a later section overwrites the range it shares with an earlier one",
         {{".data", SHT_PROGBITS, 0x10, low, 0}, {".text", SHT_PROGBITS, 0x0, wide, 0}},
         wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir.file("fw.axf"), buildElf(c.sections));
        NameBuffer name = nameBuffer(dir.file("fw.axf"));
        unsigned length = 0;
        ASSERT_EQ(Elf_load(name.data(), &length), 1);
        EXPECT_EQ(length, c.flat.size());
        EXPECT_EQ(readFile(dir.file("fw.ame")), c.flat);
    }
}

TEST(ElfLoad, OutputNameIsCutAtTheFirstDotOfTheFileNameOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fw.old.axf", "fw.ame"},
        {"/tmp/build.dir/fw.axf", "/tmp/build.dir/fw.ame"},
        {"/a.b/c.d/fw.x.y", "/a.b/c.d/fw.ame"},
        {"dir.v2/firmware", "dir.v2/firmware.ame"},
        {"fw.ame", "fw.ame"},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(devxfer::elfOutputName(input), output) << input;

    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "build.dir");
    const std::string input = dir.file("build.dir/fw.axf");
    writeFile(input, buildElf(typicalProgram()));
    NameBuffer name = nameBuffer(input);
    unsigned length = 0;
    ASSERT_EQ(Elf_load(name.data(), &length), 1);
    EXPECT_EQ(std::string(name.data()), dir.file("build.dir/fw.ame"));
    EXPECT_EQ(readFile(name.data()), typicalFlatImage());
}

TEST(ElfLoad, OutputNameMustFitTheCallersBuffer) {
    ScratchDir dir;
    const size_t folder = dir.path().string().size() + 1;
    // Without a dot the output is the input plus ".ame": 259 characters fit, 260 do not.
    for (size_t outputLength : {size_t(259), size_t(260)}) {
        SCOPED_TRACE(outputLength);
        const std::string input = dir.file(std::string(outputLength - 4 - folder, 'f'));
        writeFile(input, buildElf(typicalProgram()));
        std::array<char, 261> name{};
        std::memcpy(name.data(), input.c_str(), input.size() + 1);
        name.back() = 'X';  // one byte past the 260 that may be written
        unsigned length = 0;
        const int ok = Elf_load(name.data(), &length);
        EXPECT_EQ(name.back(), 'X');
        if (outputLength == 259) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(std::string(name.data()), input + ".ame");
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
            EXPECT_EQ(std::string(name.data()), input);
        }
    }
}

TEST(ElfLoad, RejectsFilesThatAreNotTheDevicesOrAreCrafted) {
    using Edit = std::function<void(Bytes&)>;
    const size_t textHeader = sectionHeaderAt(buildElf(typicalProgram()), 1);
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"big-endian", [](Bytes& e) { e[EI_DATA] = ELFDATA2MSB; }},
        {"64-bit class", [](Bytes& e) { e[EI_CLASS] = ELFCLASS64; }},
        {"OS/ABI mark", [](Bytes& e) { e[EI_OSABI] = ELFOSABI_LINUX; }},
        {"not ELF", [](Bytes& e) { e[1] = 'X'; }},
        {"other machine", [](Bytes& e) { putLE(e, offsetof(Elf32_Ehdr, e_machine), EM_ARM, 2); }},
        {"truncated header", [](Bytes& e) { e.resize(sizeof(Elf32_Ehdr) - 1); }},
        {"truncated section table", [](Bytes& e) { e.resize(e.size() - 1); }},
        {"section table past the end", [](Bytes& e) { putLE(e, offsetof(Elf32_Ehdr, e_shoff), 0xFFFFFF00u, 4); }},
        {"name table index past the end", [](Bytes& e) { putLE(e, offsetof(Elf32_Ehdr, e_shstrndx), 0xFFFF, 2); }},
        {"section count past the end", [](Bytes& e) { putLE(e, offsetof(Elf32_Ehdr, e_shnum), 0xFFFF, 2); }},
        {"name offset outside the file",
         [&](Bytes& e) { putLE(e, textHeader + offsetof(Elf32_Shdr, sh_name), 0x7FFFFFFFu, 4); }},
        {"section contents past the end",
         [&](Bytes& e) { putLE(e, textHeader + offsetof(Elf32_Shdr, sh_offset), 0xFFFFFFF0u, 4); }},
        {"section larger than the file",
         [&](Bytes& e) { putLE(e, textHeader + offsetof(Elf32_Shdr, sh_size), 0xFFFFFFF0u, 4); }},
        {"image end beyond any device memory",
         [&](Bytes& e) { putLE(e, textHeader + offsetof(Elf32_Shdr, sh_addr), 0xFFFFFF00u, 4); }},
    };
    for (const auto& [what, edit] : cases) {
        SCOPED_TRACE(what);
        ScratchDir dir;
        const std::string input = dir.file("fw.axf");
        Bytes elf = buildElf(typicalProgram());
        edit(elf);
        writeFile(input, elf);
        const Bytes previous = pattern(100);
        writeFile(dir.file("fw.ame"), previous);  // a good image from an earlier run
        NameBuffer name = nameBuffer(input);
        unsigned length = 77;

        devxfer::setError(0);
        EXPECT_EQ(Elf_load(name.data(), &length), 0);
        EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(std::string(name.data()), input);
        EXPECT_EQ(readFile(dir.file("fw.ame")), previous);
        EXPECT_EQ(dir.entries(), (std::set<std::string>{"fw.axf", "fw.ame"}));
    }
}

TEST(ElfLoad, MissingFileIsAFileError) {
    ScratchDir dir;
    NameBuffer name = nameBuffer(dir.file("none.axf"));
    unsigned length = 5;
    EXPECT_EQ(Elf_load(name.data(), &length), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Elf_load(nullptr, &length), 0);
}

}  // namespace
