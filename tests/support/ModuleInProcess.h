// The module's own code of this test binary, initialised with the host
// stand-in's callback table: its outbound records cross the same C send
// function as those of the loaded bundle, and the host routes them to its
// stand-ins. Used for clients that no inbound message reaches on its own.
#pragma once

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/HostBoundary.h"
#include "host/HostMessage.h"
#include "support/FuzzSeeds.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace k3test {

inline HarnessOptions quietHost() {
    HarnessOptions o;
    o.serviceHub = false;
    return o;
}

// A message from the business-logic applet (unless said), delivered through
// processMessage to the module code of this binary; the reply, or "(null)" for none.
inline std::string deliverInProcess(const std::string& name, const std::string& xmlData = "",
                                    const std::string& sourceID = "K3Container_BL") {
    k3host::HostMessage record;
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.sourceID = sourceID;
    record.sourceVersion = "1.0";
    record.message = name;
    record.xmlData = xmlData;
    k3host::WireMessage wire(record);
    FreeReplyFn release = nullptr;
    writeFuzzSeed(record, {});
    const char* reply = HostBoundary::processMessage(wire.get(), &release);
    std::string text = reply ? reply : "(null)";
    if (release && reply) release(reply);
    return text;
}

struct ModuleInProcess : ::testing::Test {
    std::unique_ptr<HostHarness> h = std::make_unique<HostHarness>(quietHost());

    void SetUp() override {
        ASSERT_TRUE(h->started()) << h->host().error();
        initializeInProcess();
    }
    void TearDown() override { HostBoundary::finalize(); }

    void initializeInProcess() {
        const std::string commandLine = h->host().commandLineXml();
        ASSERT_EQ(HostBoundary::initialize(commandLine.c_str(), h->host().callbacks()), 0);
    }
    ExternalGateway* gateway() { return ApplicationContext::GetInstance()->getExternalGateway(); }
    // The one record of that name the module sent.
    k3host::HostMessage only(const std::string& name) {
        auto records = h->sent(name);
        EXPECT_EQ(records.size(), 1u) << name;
        return records.empty() ? k3host::HostMessage{} : records.back();
    }
};

} // namespace k3test
