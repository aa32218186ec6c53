// The echo module's "Send" request (tests/support/module/EchoModule.cpp): the
// payload that names the record the module then sends through the host.
#pragma once

#include "support/HostHarness.h"

#include <string>

namespace echomodule {

inline k3test::HarnessOptions options() {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    return o;
}

inline std::string sendSpec(const std::string& type, const std::string& id, const std::string& name,
                            const std::string& payload = "", bool async = false, bool enableLog = true,
                            const std::string& version = "1.0", const std::string& instance = "") {
    return type + "|" + id + "|" + version + "|" + instance + "|" + name + "|" + (async ? "true" : "false") + "|" +
           (enableLog ? "true" : "false") + "|" + payload;
}

} // namespace echomodule
