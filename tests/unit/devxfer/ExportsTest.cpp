// The shared library's interface: every export a caller links against is there by its C
// name, and nothing of the internals leaks out.
#include "ExportedSymbols.h"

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
                             "SetConnectTimeout", "GetConnectTimeout", "GetLastTransferError", "SetReplyTimeout",
                             "GetReplyTimeout", "SetCallDeadline", "GetCallDeadlineLeft", "GetLastTransferOutcome",
                             "GetLastTransferWait"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    ::dlclose(lib);
}

TEST(Exports, InternalsStayHidden) {
    std::vector<std::string> exported = testsupport::exportedFunctions(DEVXFER_SO_PATH);
    for (const std::string& name : exported)
        EXPECT_EQ(name.find("devxfer"), std::string::npos) << "internal symbol exported: " << name;
    EXPECT_EQ(exported.size(), 24u);
}
