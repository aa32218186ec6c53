// A bundle folder: "<name>.bundle/Contents/{Info.plist, MacOS/, Resources/}".
// The module finds its own from the address of one of its functions, as a
// bundle lookup by class would; the bundle-path setting overrides that.
#pragma once

#include <string>
#include <vector>

namespace k3platform {

class Bundle {
public:
    // The bundle of the shared object (or executable) that contains address:
    // two levels above its folder when that folder is "Contents/MacOS", else
    // the folder itself. settings().bundlePath, when set, wins.
    static Bundle containing(const void* address);

    Bundle() = default;
    explicit Bundle(std::string path);

    const std::string& path() const { return m_path; }
    bool isValid() const { return !m_path.empty(); }
    std::string resourcesPath() const;
    // Files "<resources>/<folder>/*.<type>", sorted; empty when there are none.
    std::vector<std::string> resourcesOfType(const std::string& type, const std::string& folder) const;
    // A string value of Contents/Info.plist (XML or binary); "" when missing.
    std::string infoValue(const std::string& key) const;

private:
    std::string m_path;
};

} // namespace k3platform
