// Images by name. A name resolves to an image of the module's bundle
// (Contents/Resources, also its "images" folder, as .png, .pdf, .tiff, .icns or
// .jpg), to one of the few system images ("NSApp", "NSCaution", ...) or to a
// name that a test added.
#pragma once

#include "platform/Geometry.h"

#include <optional>
#include <string>

namespace k3platform {

struct Image {
    std::string name;
    std::string path;  // empty for system and added images
    Size size{32, 32};
    bool operator==(const Image&) const = default;

    static std::optional<Image> named(const std::string& name);
};

class ImageCatalog {
public:
    // The folder searched for bundle images; empty: the bundle path from settings.
    static void setResourceFolder(const std::string& folder);
    static std::string resourceFolder();
    static void add(const std::string& name, Size size = {32, 32});
    static void remove(const std::string& name);
    static void reset();
};

} // namespace k3platform
