// The folders of src/core stand in floors: every include of "core/<folder>/..." points to the
// same folder or to one below, never to one that, directly or through others, includes the
// first back. "." is the files directly in src/core (the lowest floor).
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder a path under src/core belongs to: its first component, "." for a file directly
// in src/core.
std::string folderOf(const std::string& relative) {
    const size_t slash = relative.find('/');
    return slash == std::string::npos ? "." : relative.substr(0, slash);
}

struct FolderGraph {
    // from -> to -> the first include that makes the edge ("addressbook/X.cpp: core/backup/Y.h")
    std::map<std::string, std::map<std::string, std::string>> edges;
};

FolderGraph ReadIncludes(const fs::path& core) {
    static const std::regex include(R"re(^\s*#\s*include\s*[<"]core/([^">]+)[">])re");
    FolderGraph graph;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(core)) {
        if (!entry.is_regular_file())
            continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".inc")
            continue;
        const std::string relative = fs::relative(entry.path(), core).generic_string();
        const std::string from = folderOf(relative);
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include))
                continue;
            const std::string to = folderOf(m[1].str());
            if (to != from)
                graph.edges[from].emplace(to, relative + ": core/" + m[1].str());
        }
    }
    return graph;
}

// The folders to reaches, with the way there (to -> ... -> that folder).
std::map<std::string, std::vector<std::string>> Reach(const FolderGraph& graph, const std::string& start) {
    std::map<std::string, std::vector<std::string>> ways{{start, {start}}};
    std::vector<std::string> open{start};
    while (!open.empty()) {
        const std::string at = open.back();
        open.pop_back();
        const auto out = graph.edges.find(at);
        if (out == graph.edges.end())
            continue;
        for (const auto& [to, why] : out->second) {
            if (ways.count(to))
                continue;
            std::vector<std::string> way = ways[at];
            way.push_back(to);
            ways.emplace(to, way);
            open.push_back(to);
        }
    }
    return ways;
}

// One line per include between folders that is part of a cycle: the include, then the way
// back.
std::vector<std::string> Cycles(const FolderGraph& graph) {
    std::vector<std::string> found;
    for (const auto& [from, outs] : graph.edges) {
        for (const auto& [to, why] : outs) {
            const auto ways = Reach(graph, to);
            const auto back = ways.find(from);
            if (back == ways.end())
                continue;
            std::string line = "core/" + from + " includes core/" + to + " (" + why + ") and is included back:";
            for (size_t i = 0; i < back->second.size(); ++i)
                line += (i ? " -> core/" : " core/") + back->second[i];
            found.push_back(line);
        }
    }
    return found;
}

// Each folder's floor: one above the highest folder it includes ("." and folders that include
// no other: 0). Only meaningful without cycles.
std::map<std::string, int> Floors(const FolderGraph& graph) {
    std::map<std::string, int> floors;
    std::function<int(const std::string&)> floorOf = [&](const std::string& folder) {
        const auto known = floors.find(folder);
        if (known != floors.end())
            return known->second;
        int floor = 0;
        const auto out = graph.edges.find(folder);
        if (out != graph.edges.end())
            for (const auto& [to, why] : out->second)
                floor = std::max(floor, floorOf(to) + 1);
        floors[folder] = floor;
        return floor;
    };
    for (const auto& [from, outs] : graph.edges)
        floorOf(from);
    return floors;
}

void WriteFile(const fs::path& root, const std::string& relative, const std::string& text) {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

}  // namespace

TEST(CoreFloors, NoFolderOfCoreIncludesOneThatIncludesItBack) {
    const fs::path core = fs::path(ORVANE_SOURCE_DIR) / "src" / "core";
    ASSERT_TRUE(fs::is_directory(core)) << core;
    const FolderGraph graph = ReadIncludes(core);
    ASSERT_FALSE(graph.edges.empty()) << "no include between the folders of " << core << " was read";
    std::ostringstream report;
    for (const std::string& line : Cycles(graph))
        report << line << "\n";
    EXPECT_EQ(report.str(), "");
    // The files directly in src/core are the ground floor: they include no folder.
    EXPECT_EQ(graph.edges.count("."), 0u) << "src/core/*.h and *.cpp include " << graph.edges.at(".").begin()->second;
}

TEST(CoreFloors, CheckerFindsCyclesAndFloors) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        size_t cycleEdges;  // includes between folders that lie on a cycle
        std::map<std::string, int> floors;
    };
    const std::vector<Case> cases = {
        {"floors, quoted and angled includes alike",
         {{"Base.h", "#pragma once\n"},
          {"a/A.h", "#include \"core/Base.h\"\n"},
          {"b/B.cpp", "#include \"core/a/A.h\"\n#include \"core/b/B.h\"\n"},
          {"c/C.cpp", "  #  include \"core/b/B.h\"\n#include <core/a/A.h>\n"}},
         0,
         {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"direct cycle", {{"a/A.cpp", "#include \"core/b/B.h\"\n"}, {"b/B.h", "#include \"core/a/A.h\"\n"}}, 2, {}},
        {"cycle through a third folder",
         {{"a/A.cpp", "#include \"core/b/B.h\"\n"},
          {"b/B.h", "#include \"core/c/C.h\"\n"},
          {"c/C.h", "#include \"core/a/A.h\"\n"},
          {"d/D.h", "#include \"core/a/A.h\"\n"}},
         3,
         {}},
        {"root includes a folder",
         {{"Root.cpp", "#include \"core/a/A.h\"\n"}, {"a/A.h", "#include \"core/Root.h\"\n"}},
         2,
         {}},
        {"commented and other files ignored",
         {{"a/A.cpp", "// #include \"core/b/B.h\"\n"},
          {"a/notes.txt", "#include \"core/b/B.h\"\n"},
          {"b/B.h", "#include \"core/a/A.h\"\n"}},
         0,
         {{"b", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir tree("corefloors");
        for (const auto& [path, text] : c.files)
            WriteFile(tree.path(), path, text);
        const FolderGraph graph = ReadIncludes(tree.path());
        EXPECT_EQ(Cycles(graph).size(), c.cycleEdges);
        if (c.cycleEdges == 0) {
            const std::map<std::string, int> floors = Floors(graph);
            for (const auto& [folder, floor] : c.floors) {
                ASSERT_TRUE(floors.count(folder)) << folder;
                EXPECT_EQ(floors.at(folder), floor) << folder;
            }
        }
    }
}
