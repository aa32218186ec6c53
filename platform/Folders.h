// Well-known folders, the home folder and the main bundle. The all-users
// folders lie under the settings' system root, the current user's under the
// settings' home folder (XDG variables honoured when the home folder is the
// real one), so tests move both into a temporary folder.
//
//   type                 all users                    current user
//   Applications         <root>/opt                   <home>/.local/opt
//   ApplicationSupport   <root>/usr/local/share       $XDG_DATA_HOME, else <home>/.local/share
//   Documents            <root>/usr/local/share/documents  <home>/Documents
//   SharedUserData       <root>/var/local/shared      same as all users
//   Preferences          <root>/etc/xdg               $XDG_CONFIG_HOME, else <home>/.config
//   Utilities            <root>/opt/utilities         <home>/.local/opt/utilities
#pragma once

#include "platform/Users.h"

#include <sys/types.h>

#include <string>

namespace k3platform {

enum class FolderDomain { AllUsers, CurrentUser };
enum class FolderType { Applications, ApplicationSupport, Documents, SharedUserData, Preferences, Utilities };

// The folder's absolute path; the folder (and its parents) is made when missing.
// False, path untouched, when it cannot be made or its path does not fit the
// service's 1024-byte buffer.
bool findFolder(FolderDomain domain, FolderType type, std::string& path);
// The current-user folder of a given user. For another user than the process's
// the folder lies under that user's home from the user database, and folders
// made here are given to that user; the process's identity never changes.
bool findUserFolder(const UserRecord& user, FolderType type, std::string& path);

// The home folder of the process's user: the settings' home folder, else the
// user database's. Empty when neither knows one.
std::string homeFolder();
// The home folder of a user: homeFolder() for the process's own user, else the
// user database's entry.
std::string homeFolderOf(const UserRecord& user);

// Makes one folder with `mode` (an existing folder is accepted). With an owner
// other than the process's user, a folder made here is given to that owner.
bool makeFolder(const std::string& path, mode_t mode, const UserRecord* owner);

// The executable of the main bundle (settings' mainExecutable, else this process's).
std::string mainExecutablePath();
// The main bundle: two levels above the executable's folder when that folder is
// "Contents/MacOS", else the executable's folder.
std::string mainBundlePath();

} // namespace k3platform
