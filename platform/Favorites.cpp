/*
 * Reads and rewrites a bookmarks file with one URI and optional label per line. Nothing is cached:
 * insertLast and remove take a fresh snapshot, edit the items and replace the whole file, so what
 * another program wrote before the snapshot is carried over. The URI alone identifies an item.
 */
#include "platform/Favorites.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <fstream>

namespace k3platform {

std::optional<FavoritesList> FavoritesList::currentUser() {
    std::string preferences;
    if (!findFolder(FolderDomain::CurrentUser, FolderType::Preferences, preferences)) return std::nullopt;
    const std::string folder = preferences + "/gtk-3.0";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories returns false for a folder that already exists, so the outcome is judged
    // by what is there now.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return FavoritesList(folder + "/bookmarks");
}

std::vector<FavoritesList::Item> FavoritesList::snapshot() const {
    std::vector<Item> items;
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t space = line.find(' ');
        Item item;
        item.uri = line.substr(0, space);
        if (space != std::string::npos) item.label = line.substr(space + 1);
        items.push_back(std::move(item));
    }
    return items;
}

bool FavoritesList::write(const std::vector<Item>& items) const {
    std::string text;
    for (const Item& item : items) text += item.uri + (item.label.empty() ? "" : " " + item.label) + '\n';
    return replaceFileWithContent(m_path, text);
}

bool FavoritesList::insertLast(const std::string& uri, const std::string& label) {
    // A space would be read back as the start of the label, and a line break as a new item.
    if (uri.empty() || uri.find_first_of(" \n\r") != std::string::npos) return false;
    std::vector<Item> items = snapshot();
    for (const Item& item : items) {
        if (item.uri == uri) return true;
    }
    items.push_back(Item{uri, label});
    return write(items);
}

bool FavoritesList::remove(const Item& item) {
    std::vector<Item> items = snapshot();
    std::vector<Item> kept;
    for (const Item& i : items) {
        if (i.uri != item.uri) kept.push_back(i);
    }
    if (kept.size() == items.size()) return true;
    return write(kept);
}

std::string FavoritesList::resolve(const Item& item) {
    const std::string path = Workspace::pathFromFileURL(item.uri);
    if (path.empty()) return {};
    // Works on the text alone, without following links: /a/b/../c/ becomes /a/c/, then the loop
    // drops the last slash.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return Workspace::fileURL(normal);
}

} // namespace k3platform
