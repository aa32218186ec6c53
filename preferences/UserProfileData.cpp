/*
 * Fills the shared profile from three kinds of input, flat XML, nested XML and JSON, and writes it
 * back as flat XML. The XML readers parse before they take the lock and then copy elements into
 * the fields, so a document that does not parse changes nothing. Nested XML that carries an
 * IDXProfile is handed on to the JSON reader, which builds a full copy and commits it in one step.
 * Each reader that succeeds finishes by deriving UserGuid from UserID. The mutex is not recursive,
 * so the private helpers expect the caller to hold it and must not lock it again.
 */
#include "preferences/UserProfileData.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "core/Log.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

namespace {

const char* const kCategory = "UserProfileData";

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The member whose name matches without regard to letter case; with several
// such members the first in the object's member order counts.
const Json::Value* memberAnyCase(const Json::Value& root, const std::string& name) {
    for (auto it = root.begin(); it != root.end(); ++it) {
        // Only the member's name is lowered, so name must be passed in lower case: "Access_Token"
        // in the document matches "access_token". The pointer returned points into root and is
        // valid only as long as root is.
        if (lowerCase(it.name()) == name) return &*it;
    }
    return nullptr;
}

// Parses a profile document; logs the reader's failure line when it does not parse.
bool parse(BrennUtils::XMLParser& parser, const std::string& xml, const char* failure) {
    if (parser.initWithXMLString(xml)) return true;
    K3Log(50, kCategory, "%s", failure);
    return false;
}

} // namespace

UserProfileData::UserProfileData(ApplicationContext* owner) : owner(owner) {}

void UserProfileData::clear() {
    std::lock_guard<std::mutex> guard(lock);
    // The fields are emptied one by one, not by assigning a fresh record, because the device and
    // machine identity has to survive. A new field that belongs to the user needs its own line
    // here.
    Name.clear();
    Email.clear();
    UserID.clear();
    UserGuid.clear();
    FirstName.clear();
    LastName.clear();
    DisplayName.clear();
    CountryCode.clear();
    MrktPermEmail.clear();
    MrktPerm.clear();
    AccessToken.clear();
    RefreshToken.clear();
    AccountType.clear();
    IDXProfile.clear();
    ORSGuid.clear();
    OrgIDs.clear();
    Expires_In = 0;
}

UserProfileFields UserProfileData::snapshot() const {
    std::lock_guard<std::mutex> guard(lock);
    // The cast picks out the base record, so the values are copied under the lock while the mutex
    // and the owner pointer stay behind.
    return static_cast<const UserProfileFields&>(*this);
}

// Cuts at the last "@", so "a@b@c" gives "a@b". A UserID without "@" leaves UserGuid as it was.
// The caller holds the lock.
void UserProfileData::deriveUserGuid() {
    const size_t at = UserID.rfind('@');
    if (at != std::string::npos) UserGuid = UserID.substr(0, at);
}

bool UserProfileData::setProfileDataFromUI(const std::string& xml) {
    K3Log(30, kCategory, "setProfileDataFromUI...");
    BrennUtils::XMLParser parser;
    if (!parse(parser, xml, "Failed while parsing response received - setProfileDataFromUI")) return false;

    // The lock is taken only now because parsing works on the local parser alone; from here on
    // fields change in place.
    std::lock_guard<std::mutex> guard(lock);
    const std::pair<const char*, std::string*> fields[] = {
        {"Name", &Name},
        {"Email", &Email},
        {"UserID", &UserID},
        {"FirstName", &FirstName},
        {"LastName", &LastName},
        {"DisplayName", &DisplayName},
        {"CountryCode", &CountryCode},
        {"AccessToken", &AccessToken},
        {"RefreshToken", &RefreshToken},
        {"AccountType", &AccountType},
        {"MrktPermEmail", &MrktPermEmail},
        {"MrktPerm", &MrktPerm},
        {"MachineID", &MachineID},
        {"DeviceID", &DeviceID},
        {"DeviceName", &DeviceName},
    };
    for (const auto& [name, field] : fields) {
        parser.stringValueForXQuery(std::string("//profileData/") + name, *field);
    }

    // The list is replaced, not extended: a document without OrgID elements leaves it empty. Empty
    // ids are dropped below, which keeps the rule that no entry is empty.
    OrgIDs.clear();
    int count = 0;
    ODNodeList list = parser.getNodeListForXQuery("//profileData/OrgIDs/OrgID", &count);
    for (int i = 0; i < count; ++i) {
        std::string id;
        if (parser.getNodeValueAtIndexFromNodeList(list, i, id) && !id.empty()) OrgIDs.push_back(id);
    }

    deriveUserGuid();
    return true;
}

bool UserProfileData::getProfileData(std::string& out,
                                     const std::map<std::string, std::string>* extra) {
    K3Log(30, kCategory, "Get Profile Data...");
    std::lock_guard<std::mutex> guard(lock);
    // The access token alone decides whether there is a profile to hand out; a filled Name or
    // Email is not enough.
    if (AccessToken.empty()) {
        K3Log(40, kCategory, "User Profile Data not present!");
        return false;
    }

    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    // The document starts as an empty root element and the fields are added as its children, under
    // the names that setProfileDataFromUI queries. ORSGuid and UserGuid are written too, though
    // that reader does not take them back.
    if (!parser.initWithXMLString("<profileData></profileData>") || !parser.getRootNode(root))
        return false;

    const std::pair<const char*, const std::string*> fields[] = {
        {"Name", &Name},
        {"Email", &Email},
        {"UserID", &UserID},
        {"ORSGuid", &ORSGuid},
        {"UserGuid", &UserGuid},
        {"FirstName", &FirstName},
        {"LastName", &LastName},
        {"DisplayName", &DisplayName},
        {"CountryCode", &CountryCode},
        {"MrktPermEmail", &MrktPermEmail},
        {"MrktPerm", &MrktPerm},
        {"AccessToken", &AccessToken},
        {"RefreshToken", &RefreshToken},
        {"DeviceID", &DeviceID},
        {"DeviceName", &DeviceName},
        {"AccountType", &AccountType},
        {"MachineID", &MachineID},
    };
    for (const auto& [name, field] : fields) parser.addChildToNode(name, *field, root);

    // The ids are built as a small document of their own, whose root is then added under
    // profileData. With no ids the OrgIDs element is left out altogether.
    if (!OrgIDs.empty()) {
        BrennUtils::XMLParser orgs;
        ODNode orgRoot = nullptr;
        if (orgs.initWithXMLString("<OrgIDs/>") && orgs.getRootNode(orgRoot)) {
            for (const std::string& id : OrgIDs) orgs.addChildToNode("OrgID", id, orgRoot);
            parser.addChildToNode(orgRoot, root);
        }
    }

    if (extra) {
        for (const auto& [name, value] : *extra) parser.addChildToNode(name, value, root);
    }
    return parser.getXMLString(out);
}

// The caller holds the lock and has parsed the document. Values go straight into the fields.
void UserProfileData::readUserData(BrennUtils::XMLParser& parser, bool withTokens) {
    const std::pair<const char*, std::string*> fields[] = {
        {"Name", &Name},
        {"Email", &Email},
        {"UserID", &UserID},
        {"FirstName", &FirstName},
        {"LastName", &LastName},
        {"DisplayName", &DisplayName},
        {"CountryCode", &CountryCode},
        {"MrktPermEmail", &MrktPermEmail},
        {"MrktPerm", &MrktPerm},
        {"AccessToken", &AccessToken},
        {"RefreshToken", &RefreshToken},
        {"AccountType", &AccountType},
    };
    // The order of the table matters: the first nine entries are the names and permissions, the
    // last three the tokens and the account type. A field inserted among the first nine means that
    // this number must change as well.
    const size_t count = withTokens ? std::size(fields) : 9;
    for (size_t i = 0; i < count; ++i) {
        parser.stringValueForXQuery(std::string("//profileData/UserData/") + fields[i].first,
                                    *fields[i].second);
    }
}

bool UserProfileData::setDefaultUserProfileData(const std::string& xml) {
    K3Log(30, kCategory, "Set Default User Profile Data...");
    BrennUtils::XMLParser parser;
    if (!parse(parser, xml, "Failed while parsing response received - setDefaultUserProfileData")) return false;

    std::lock_guard<std::mutex> guard(lock);
    // The default profile is read without tokens, so an access token already held stays in force
    // and one found in this document is ignored.
    readUserData(parser, false);
    deriveUserGuid();
    return true;
}

bool UserProfileData::setProfileData(const std::string& xml) {
    K3Log(30, kCategory, "Set Profile Data...");
    BrennUtils::XMLParser parser;
    if (!parse(parser, xml, "Failed while parsing response received - setProfileData")) return false;

    std::lock_guard<std::mutex> guard(lock);
    const std::string base = "//profileData/UserData/";
    // A non-empty IDXProfile takes precedence: the JSON supplies the profile and the sibling
    // elements, Expires_In included, are not read. The Locked variant is needed because the mutex
    // is already held here.
    if (parser.stringValueForXQuery(base + "IDXProfile", IDXProfile) && !IDXProfile.empty()) {
        return setProfileDataJsonLocked(IDXProfile);
    }

    readUserData(parser, true);

    std::string expires;
    if (parser.stringValueForXQuery(base + "Expires_In", expires) && !expires.empty()) {
        // A negative lifetime is no lifetime, not a huge unsigned one.
        const long long milliseconds = StringUtils::NativeStringToLong(expires);
        // Whole seconds, rounded down: "1500" gives 1 and "-5" gives 0. When the element is absent
        // or empty this line is not reached and the earlier lifetime stays.
        Expires_In = milliseconds > 0 ? milliseconds / 1000 : 0;
    }
    deriveUserGuid();
    return true;
}

bool UserProfileData::setProfileDataJson(const std::string& json) {
    std::lock_guard<std::mutex> guard(lock);
    return setProfileDataJsonLocked(json);
}

bool UserProfileData::setProfileDataJsonLocked(const std::string& json) {
    K3Log(30, kCategory, "Set Profile Data from JSON...");
    // Stored before parsing, so the text is kept even when it is rejected, and before the copy
    // below, so the commit does not bring back the older text. Called from setProfileData, json is
    // IDXProfile itself and this is a harmless self-assignment.
    IDXProfile = json;

    // Read into a copy and commit only when every member converts, so a
    // profile that JsonCpp cannot convert changes nothing.
    UserProfileFields next = static_cast<const UserProfileFields&>(*this);
    // JsonCpp reports a failed conversion by throwing, for example asString on an array or object,
    // or asUInt on a negative number. The catch turns that into false while next is simply
    // dropped.
    try {
        Json::CharReaderBuilder builder;
        // As the classic reader with its default features: comments allowed
        // and collected, no trailing commas.
        builder["collectComments"] = true;
        builder["allowTrailingCommas"] = false;
        Json::Value root;
        std::string errors;
        std::istringstream input(json);
        // A valid document whose root is not an object, such as "[1]", is refused too, since the
        // lookups below go by member name.
        if (!Json::parseFromStream(builder, input, &root, &errors) || !root.isObject()) return false;

        const std::pair<const char*, std::string*> fields[] = {
            {"name", &next.Name},
            {"email", &next.Email},
            {"userid", &next.UserID},
            {"first_name", &next.FirstName},
            {"last_name", &next.LastName},
            {"displayname", &next.DisplayName},
            {"countrycode", &next.CountryCode},
            {"mrktpermemail", &next.MrktPermEmail},
            {"mrktperm", &next.MrktPerm},
            {"access_token", &next.AccessToken},
            {"refresh_token", &next.RefreshToken},
            {"account_type", &next.AccountType},
        };
        for (const auto& [name, field] : fields) {
            // A missing member empties its field, unlike in the XML readers, where a missing
            // element leaves the old value.
            const Json::Value* member = memberAnyCase(root, name);
            *field = member ? member->asString() : std::string();
        }
        const Json::Value* expires = memberAnyCase(root, "expires_in");
        // Milliseconds to whole seconds: 3600000 gives 3600. A missing member gives 0.
        next.Expires_In = expires ? expires->asUInt() / 1000 : 0;
    } catch (const std::exception&) {
        return false;
    }

    // Assigns only the base record, leaving lock and owner alone. Fields that the JSON does not
    // supply, such as OrgIDs and DeviceID, keep their values because next began as a copy.
    static_cast<UserProfileFields&>(*this) = next;
    deriveUserGuid();
    return true;
}
