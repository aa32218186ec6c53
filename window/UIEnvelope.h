// Payloads of the messages to the web UI and the HTML view framework, built
// with the XML wrapper so that every value is escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace UIEnvelope {

// "xmldata" with, when withGuid, a first child "guid" holding guid, then the
// root element of xmlData moved in whole; an empty or unparsable xmlData adds nothing.
std::string wrap(bool withGuid, const std::string& guid, const std::string& xmlData);
// <root><name>value</name>...</root>, the children in the given order.
std::string element(const std::string& root, const std::vector<std::pair<std::string, std::string>>& children);

} // namespace UIEnvelope
