// The user database and the console user (the user at the screen). On Linux the
// console user is the user of the process unless the platform settings name
// another one, or "loginwindow" for nobody logged in.
#pragma once

#include <sys/types.h>

#include <string>

namespace k3platform {

struct UserRecord {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// The user database's entry for a user ID / a login name; false when there is none.
bool userById(uid_t uid, UserRecord& out);
bool userByName(const std::string& name, UserRecord& out);

// The login name of the process's real user ID (empty when the database has none).
std::string currentUserName();

// The console user. False when nobody is logged in at the console; the name is
// then "loginwindow" (as the platform reports it) and the other fields are 0.
bool consoleUser(UserRecord& out);

} // namespace k3platform
