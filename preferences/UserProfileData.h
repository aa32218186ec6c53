// The signed-in user's profile. The business-logic applet owns the sign-in
// and hands the profile over as XML; the module reads it into this object,
// writes it back in the same form for whoever asks, and empties it at
// sign-out. Tokens live in memory only and never reach a log line.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ApplicationContext;
namespace BrennUtils {
class XMLParser;
}

// The profile's values, as a plain copyable record.
struct UserProfileFields {
    std::string Name;
    std::string Email;          // empty: nobody is signed in
    std::string UserID;         // may end in an "@" suffix
    std::string ORSGuid;        // written, filled by no reader
    std::string UserGuid;       // UserID up to its last "@"
    std::string FirstName;
    std::string LastName;
    std::string DisplayName;
    std::string CountryCode;
    std::string MrktPermEmail;
    std::string MrktPerm;
    std::string AccessToken;    // a profile is present exactly when this is set
    std::string RefreshToken;
    std::string AccountType;
    std::string DeviceID;       // device and machine identity outlive a sign-out
    std::string DeviceName;
    std::string MachineID;
    std::vector<std::string> OrgIDs;  // none empty
    int64_t Expires_In = 0;     // seconds: the received milliseconds / 1000
    bool foundToken = false;
    std::string IDXProfile;     // the last JSON profile given to the JSON reader
};

class UserProfileData : public UserProfileFields {
public:
    explicit UserProfileData(ApplicationContext* owner);
    UserProfileData(const UserProfileData&) = delete;
    UserProfileData& operator=(const UserProfileData&) = delete;

    // Empties the profile except DeviceID, DeviceName and MachineID.
    void clear();

    // Reads the profile XML (root "profileData"); a missing element keeps
    // its field, OrgIDs is replaced. False, unchanged, when it does not parse.
    bool setProfileDataFromUI(const std::string& xml);

    // Writes the profile XML into out, with one extra element per entry of
    // extra (may be null). False, out untouched, without an access token.
    bool getProfileData(std::string& out, const std::map<std::string, std::string>* extra);

    // Readers of the nested form "profileData/UserData" and of the identity
    // service's JSON profile.
    bool setDefaultUserProfileData(const std::string& xml);
    bool setProfileData(const std::string& xml);
    bool setProfileDataJson(const std::string& json);

    // A consistent copy for readers on another thread than the writer.
    UserProfileFields snapshot() const;

    ApplicationContext* getOwner() const { return owner; }

private:
    void deriveUserGuid();
    // The names and permissions of the nested form; with the tokens and account type too.
    void readUserData(BrennUtils::XMLParser& parser, bool withTokens);
    bool setProfileDataJsonLocked(const std::string& json);

    ApplicationContext* owner;
    mutable std::mutex lock;
};
