// The module's own bundle (Info.plist, Resources/), found from the module's address.
#pragma once

#include "platform/Bundle.h"

k3platform::Bundle ModuleBundle();
