// Nibs: a nib name maps to a function that builds the object tree the nib
// describes, so code that loads "k3MainWindow" by name still does. The
// builder gets the file's owner and returns the top-level objects by outlet
// name; the owner connects what it needs.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k3platform {

struct NibContents {
    // Outlet name → object ("window", "completeContentView", "windowCtxMenu", ...).
    std::map<std::string, std::shared_ptr<Object>> outlets;

    template <class T>
    std::shared_ptr<T> get(const std::string& name) const {
        auto it = outlets.find(name);
        return it == outlets.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }
};

class NibRegistry {
public:
    using Builder = std::function<NibContents(Object* owner)>;
    // A later registration under the same name replaces the earlier one.
    static void registerNib(const std::string& name, Builder builder);
    // Allocates nothing: it runs in destructors.
    static void unregisterNib(std::string_view name);
    static bool has(const std::string& name);
    // Builds the tree; none when no nib of that name is registered.
    static std::optional<NibContents> load(const std::string& name, Object* owner);
    static std::vector<std::string> names();
};

} // namespace k3platform
