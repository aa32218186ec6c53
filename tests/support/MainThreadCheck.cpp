/*
 * Turns each report of the main-thread check into a non-fatal test failure, hooked up by
 * initialising a namespace constant.
 */
#include "support/MainThreadCheck.h"

#include "platform/MainThreadCheck.h"

#include <gtest/gtest.h>

namespace k3test {

void installMainThreadCheck() {
    k3platform::setMainThreadCheck(true, [](const std::string& report) { ADD_FAILURE() << report; });
}

namespace {
const bool kInstalled = (installMainThreadCheck(), true);
} // namespace

} // namespace k3test
