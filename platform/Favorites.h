// The current user's favourites in the file manager's sidebar: the GTK
// bookmarks file "<Preferences folder>/gtk-3.0/bookmarks" (the Preferences
// folder of the current user is $XDG_CONFIG_HOME, else <home>/.config), one
// "URI[ label]" a line. The file outlives the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

class FavoritesList {
public:
    struct Item {
        std::string uri;
        std::string label;  // empty: the file manager shows the folder's name
        bool operator==(const Item&) const = default;
    };

    // The current user's list; none when its folder cannot be made.
    static std::optional<FavoritesList> currentUser();

    const std::string& path() const { return m_path; }
    // The items in order; empty when the file does not exist yet.
    std::vector<Item> snapshot() const;
    // Appends the URI as the last item. An item for the same URI is never
    // written twice: when one is there, the list stays as it is. False when
    // the file cannot be written.
    bool insertLast(const std::string& uri, const std::string& label = {});
    // Removes that item (every line with its URI); false when the file cannot be written.
    bool remove(const Item& item);
    // The item's location as a file URL, without user interaction and without
    // mounting: empty for anything that is not a local path.
    static std::string resolve(const Item& item);

private:
    explicit FavoritesList(std::string path) : m_path(std::move(path)) {}
    bool write(const std::vector<Item>& items) const;
    std::string m_path;
};

} // namespace k3platform
