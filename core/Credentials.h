// Records whose payload carries a credential go out with enableLog false.
#pragma once

#include <string>

// True when the network-preferences XML holds a proxy password.
bool payloadCarriesProxyPassword(const std::string& xml);
