// The shared library's interface: every export a caller links against is there by its C
// name, and nothing of the internals leaks out.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

TEST(Exports, EveryCallOfTheInterfaceIsThereByName) {
    void* lib = ::dlopen(DEVXFER_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"UpLoad", "ConnectionTest", "InitChangeIPDaemon", "UnloadChangeIPDaemon", "AddCheckSum",
                             "VerifyCheckSum", "GetColortableInfo", "ColorTbl256KTo128K", "GetRemoteStatus",
                             "GetCheckInfo", "DownLoad", "GetProductInfo", "GetProductID", "Elf_load", "GetDeviceInfo",
                             "SetConnectTimeout", "GetLastTransferError"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    ::dlclose(lib);
}

TEST(Exports, InternalsStayHidden) {
    std::string command = std::string("nm -D --defined-only ") + DEVXFER_SO_PATH;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    char line[512];
    int exported = 0;
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        if (s.find(" T ") == std::string::npos)
            continue;
        ++exported;
        EXPECT_EQ(s.find("devxfer"), std::string::npos) << "internal symbol exported: " << s;
    }
    EXPECT_EQ(exported, 17);
}
