/*
 * Drives a user profile through its XML and JSON readers, its XML writer, its snapshots and its
 * clearing, and checks fields, return values and log lines. The fixture points the global log
 * function at a vector of the running test, so levels and texts can be compared exactly. The
 * readers differ in how they treat missing members: the flat XML form keeps the old values, while
 * the JSON form empties them. A rejected text leaves the checked fields as they were. The last
 * test looks at the fresh profile held by the application context.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "preferences/NetworkPreferences.h"
#include "preferences/UserProfileData.h"
#include "support/XmlTree.h"

namespace {

struct LogLine {
    int level;
    std::string category;
    std::string text;
};
// The log hook is a plain function pointer and carries no object, so it finds the running
// fixture's vector through this variable. It is null outside a test, and captureLog then drops the
// line. Nothing guards it against use from two threads.
std::vector<LogLine>* capturedLines = nullptr;

// Expands the printf-style arguments into a fixed buffer. vsnprintf cuts a longer text at 4095
// characters and still terminates it. The module and category are joined with a slash, which is
// the form that logged() compares with.
void captureLog(int level, const char* module, const char* category, const char*, const char*,
                const char* format, ...) {
    if (!capturedLines) return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    capturedLines->push_back({level, std::string(module) + "/" + category, buffer});
}

class UserProfileDataTest : public ::testing::Test {
protected:
    // The target is set before the hook is installed, and TearDown takes the hook away first, so a
    // line never meets a pointer to a finished test's vector. The fixture's profile is constructed
    // before SetUp runs, so nothing logged by its constructor lands in this vector.
    void SetUp() override {
        capturedLines = &lines;
        kLogMessageFnPtr = &captureLog;
    }
    void TearDown() override {
        kLogMessageFnPtr = nullptr;
        capturedLines = nullptr;
    }
    // Matches the whole text as well as the level and the source. The same words logged at another
    // level or by another module do not count.
    bool logged(int level, const std::string& text) const {
        for (const LogLine& l : lines)
            if (l.level == level && l.text == text && l.category == "k3containerUI/UserProfileData")
                return true;
        return false;
    }

    std::vector<LogLine> lines;
    UserProfileData profile{nullptr};
};

// Collects the special cases in one profile: two guid values that must not be taken over, an
// escaped ampersand, an empty OrgID between two real ones, and an element the reader does not
// know.
const std::string kFullProfile =
    "<profileData><Name>Ann Smith</Name><Email>ann@example.com</Email>"
    "<UserID>A1B2@OrbelID</UserID><ORSGuid>junk-ors</ORSGuid><UserGuid>junk-guid</UserGuid>"
    "<FirstName>Ann</FirstName><LastName>Smith</LastName><DisplayName>Ann S.</DisplayName>"
    "<CountryCode>DE</CountryCode><MrktPermEmail>yes</MrktPermEmail><MrktPerm>no</MrktPerm>"
    "<AccessToken>ACCESS-TOKEN-1</AccessToken><RefreshToken>REFRESH-TOKEN-1</RefreshToken>"
    "<AccountType>type1</AccountType><MachineID>M-9</MachineID><DeviceID>D-7</DeviceID>"
    "<DeviceName>laptop &amp; dock</DeviceName>"
    "<OrgIDs><OrgID>org1</OrgID><OrgID></OrgID><OrgID>org2</OrgID></OrgIDs>"
    "<Unknown>x</Unknown></profileData>";

// The expected output in the writer's own order, which differs from the input's. UserGuid comes
// from the UserID, so A1B2@OrbelID gives A1B2 and junk-guid is lost. ORSGuid stays empty, and the
// empty OrgID and the unknown element are gone.
const char* const kFullWritten =
    "profileData(Name=Ann Smith,Email=ann@example.com,UserID=A1B2@OrbelID,ORSGuid=,UserGuid=A1B2,"
    "FirstName=Ann,LastName=Smith,DisplayName=Ann S.,CountryCode=DE,MrktPermEmail=yes,MrktPerm=no,"
    "AccessToken=ACCESS-TOKEN-1,RefreshToken=REFRESH-TOKEN-1,DeviceID=D-7,DeviceName=laptop & dock,"
    "AccountType=type1,MachineID=M-9,OrgIDs(OrgID=org1,OrgID=org2))";

TEST_F(UserProfileDataTest, ReadsAndWritesTheProfileXml) {
    ASSERT_TRUE(profile.setProfileDataFromUI(kFullProfile));
    EXPECT_TRUE(logged(30, "setProfileDataFromUI..."));
    EXPECT_EQ(profile.ORSGuid, "");
    std::string out;
    ASSERT_TRUE(profile.getProfileData(out, nullptr));
    EXPECT_TRUE(logged(30, "Get Profile Data..."));
    EXPECT_EQ(XmlTree::describe(out), kFullWritten);

    // Read back, the written form gives the same form again.
    UserProfileData again(nullptr);
    ASSERT_TRUE(again.setProfileDataFromUI(out));
    std::string second;
    ASSERT_TRUE(again.getProfileData(second, nullptr));
    EXPECT_EQ(second, out);
}

TEST_F(UserProfileDataTest, WritesSeventeenChildrenWithoutOrgIDsAndExtrasInKeyOrder) {
    ASSERT_TRUE(profile.setProfileDataFromUI("<profileData><AccessToken>T</AccessToken></profileData>"));
    // The map iterates in key order, so alpha is written before zeta although it is listed second.
    // The value with "<" comes back intact only if the writer escapes it.
    const std::map<std::string, std::string> extra = {{"zeta", "z"}, {"alpha", "a<"}};
    std::string out;
    ASSERT_TRUE(profile.getProfileData(out, &extra));
    EXPECT_EQ(XmlTree::describe(out),
              "profileData(Name=,Email=,UserID=,ORSGuid=,UserGuid=,FirstName=,LastName=,"
              "DisplayName=,CountryCode=,MrktPermEmail=,MrktPerm=,AccessToken=T,RefreshToken=,"
              "DeviceID=,DeviceName=,AccountType=,MachineID=,alpha=a<,zeta=z)");
}

TEST_F(UserProfileDataTest, LaterProfilesUpdateOnlyWhatTheyCarry) {
    ASSERT_TRUE(profile.setProfileDataFromUI(kFullProfile));
    ASSERT_TRUE(profile.setProfileDataFromUI(
        "<profileData><Email>new@example.com</Email><DisplayName/></profileData>"));
    EXPECT_EQ(profile.Email, "new@example.com");
    EXPECT_EQ(profile.DisplayName, "");        // present but empty
    EXPECT_EQ(profile.DeviceName, "laptop & dock");  // missing: kept
    EXPECT_EQ(profile.AccessToken, "ACCESS-TOKEN-1");
    EXPECT_TRUE(profile.OrgIDs.empty());       // replaced on every read
    // The second profile has no UserID, so the guid derived from the first one stands.
    EXPECT_EQ(profile.UserGuid, "A1B2");
}

TEST_F(UserProfileDataTest, UserGuidIsTheUserIdBeforeItsLastAt) {
    struct Case { const char* userId; const char* guid; };
    // The split is at the last "@": "a@b@c" gives "a@b". An "@" at the very start still counts and
    // overwrites the old guid with an empty one, while an ID without any "@" leaves "previous" in
    // place.
    const Case cases[] = {{"a@b@c", "a@b"}, {"abc@", "abc"}, {"@x", ""}, {"abc", "previous"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userId);
        UserProfileData p(nullptr);
        p.UserGuid = "previous";
        ASSERT_TRUE(p.setProfileDataFromUI(std::string("<profileData><UserID>") + c.userId +
                                           "</UserID></profileData>"));
        EXPECT_EQ(p.UserGuid, c.guid);
    }
}

TEST_F(UserProfileDataTest, ClearKeepsDeviceAndMachineIdentity) {
    ASSERT_TRUE(profile.setProfileDataFromUI(kFullProfile));
    // The XML above carries no lifetime, so one is set by hand; otherwise the check for 0 after
    // clear() would prove nothing.
    profile.Expires_In = 5;
    profile.clear();
    EXPECT_EQ(profile.Email, "");
    EXPECT_EQ(profile.AccessToken, "");
    EXPECT_EQ(profile.UserGuid, "");
    EXPECT_TRUE(profile.OrgIDs.empty());
    EXPECT_EQ(profile.Expires_In, 0);
    EXPECT_EQ(profile.DeviceID, "D-7");
    EXPECT_EQ(profile.DeviceName, "laptop & dock");
    EXPECT_EQ(profile.MachineID, "M-9");

    std::string out = "untouched";
    // The device and machine values that survive clear() are not enough for the profile to count
    // as present. The writer then fails without touching the output string.
    EXPECT_FALSE(profile.getProfileData(out, nullptr));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(logged(40, "User Profile Data not present!"));

    // A user ID without "@" leaves the emptied guid as it is.
    ASSERT_TRUE(profile.setProfileDataFromUI("<profileData><UserID>plain</UserID></profileData>"));
    EXPECT_EQ(profile.UserGuid, "");
}

TEST_F(UserProfileDataTest, UnparsableXmlChangesNothing) {
    ASSERT_TRUE(profile.setProfileDataFromUI(kFullProfile));
    // The second text breaks off after a complete Email element. The old address must survive it,
    // so the reader may not assign fields before the whole text has parsed. Two OrgIDs remaining
    // shows that the list is not emptied early either.
    for (const char* xml : {"", "<profileData><Email>x</Email>", "Undefined"}) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(profile.setProfileDataFromUI(xml));
        EXPECT_EQ(profile.Email, "ann@example.com");
        EXPECT_EQ(profile.OrgIDs.size(), 2u);
    }
    EXPECT_TRUE(logged(50, "Failed while parsing response received - setProfileDataFromUI"));
}

TEST_F(UserProfileDataTest, ReadsTheJsonProfile) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
        const char* email;
        int64_t expires;
    };
    // The lifetime is divided by 1000 and the remainder dropped, so 1500 gives 1 and 999 gives 0.
    // Rejected rows expect "old" and 7, the values the loop sets beforehand. Several of them hold
    // a valid email next to the bad member, which shows that a profile is taken over whole or not
    // at all.
    const Case cases[] = {
        {"member names in any case", R"({"EMAIL":"e@x","Expires_In":1500})", true, "e@x", 1},
        {"below a second", R"({"email":"e","expires_in":999})", true, "e", 0},
        {"absent members empty the fields", R"({"name":"n"})", true, "", 0},
        {"numbers as text", R"({"email":12})", true, "12", 0},
        {"comments allowed", "{/* c */ \"email\":\"c\"}", true, "c", 0},
        {"not json", "{email:", false, "old", 7},
        {"trailing comma", R"({"email":"x",})", false, "old", 7},
        {"not an object", R"(["email"])", false, "old", 7},
        {"object where text is expected", R"({"email":{"a":1}})", false, "old", 7},
        {"negative lifetime", R"({"email":"x","expires_in":-5})", false, "old", 7},
        {"text lifetime", R"({"email":"x","expires_in":"1000"})", false, "old", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserProfileData p(nullptr);
        p.Email = "old";
        p.Expires_In = 7;
        EXPECT_EQ(p.setProfileDataJson(c.json), c.ok);
        EXPECT_EQ(p.Email, c.email);
        EXPECT_EQ(p.Expires_In, c.expires);
        EXPECT_EQ(p.IDXProfile, c.json);  // replaced whether or not it reads
    }
}

// JSON escapes can carry characters XML cannot: the written profile still
// parses, with U+FFFD in their place.
TEST_F(UserProfileDataTest, ControlCharactersFromTheJsonProfileStillWriteParsableXml) {
    ASSERT_TRUE(profile.setProfileDataJson(
        R"({"name":"Ann\u0001Lee","email":"a\u001b@example.com","access_token":"t"})"));
    std::string out;
    ASSERT_TRUE(profile.getProfileData(out, nullptr));
    UserProfileData again(nullptr);
    ASSERT_TRUE(again.setProfileDataFromUI(out)) << out;
    // EF BF BD is U+FFFD in UTF-8. A hex escape in C++ swallows every hex digit that follows, so
    // this literal works only because "L" is not one; a name going on with a letter from a to f
    // would need the literal split.
    EXPECT_EQ(again.Name, "Ann\xEF\xBF\xBDLee");
    EXPECT_EQ(again.Email, "a\xEF\xBF\xBD@example.com");
}

TEST_F(UserProfileDataTest, JsonFillsEveryMemberAndDerivesTheGuid) {
    // An array under the unknown name "other" does no harm, whereas an object under a known text
    // member makes the reader reject the profile.
    const std::string json = R"({"name":"N","email":"E","userId":"U1@id","first_name":"F",
        "last_name":"L","displayName":"D","countryCode":"C","mrktPermEmail":"ME","mrktPerm":"MP",
        "access_token":"JSON-ACCESS","refresh_token":"JSON-REFRESH","account_type":"AT",
        "expires_in":86400000,"other":[1,2]})";
    ASSERT_TRUE(profile.setProfileDataJson(json));
    EXPECT_TRUE(logged(30, "Set Profile Data from JSON..."));
    const UserProfileFields f = profile.snapshot();
    EXPECT_EQ(f.Name, "N");
    EXPECT_EQ(f.UserID, "U1@id");
    EXPECT_EQ(f.UserGuid, "U1");
    EXPECT_EQ(f.FirstName, "F");
    EXPECT_EQ(f.LastName, "L");
    EXPECT_EQ(f.DisplayName, "D");
    EXPECT_EQ(f.CountryCode, "C");
    EXPECT_EQ(f.MrktPermEmail, "ME");
    EXPECT_EQ(f.MrktPerm, "MP");
    EXPECT_EQ(f.AccessToken, "JSON-ACCESS");
    EXPECT_EQ(f.RefreshToken, "JSON-REFRESH");
    EXPECT_EQ(f.AccountType, "AT");
    EXPECT_EQ(f.Expires_In, 86400);
}

TEST_F(UserProfileDataTest, NestedFormReadsUserDataOrHandsOverItsJson) {
    UserProfileData p(nullptr);
    // Only the children of UserData are read, so the Name beside it is ignored. The lifetime may
    // be hexadecimal: 0x3E8 is 1000, which gives 1 after the division by 1000.
    ASSERT_TRUE(p.setProfileData(
        "<profileData><UserData><Name>N</Name><Email>E</Email><UserID>X@Y</UserID>"
        "<AccessToken>NESTED-ACCESS</AccessToken><Expires_In>0x3E8</Expires_In></UserData>"
        "<Name>outside</Name></profileData>"));
    EXPECT_TRUE(logged(30, "Set Profile Data..."));
    EXPECT_EQ(p.Name, "N");
    EXPECT_EQ(p.UserGuid, "X");
    EXPECT_EQ(p.AccessToken, "NESTED-ACCESS");
    EXPECT_EQ(p.Expires_In, 1);

    // An empty element leaves the 1 set in the loop, and 3600000 gives 3600. Negative or
    // non-numeric text gives 0 here and the call still succeeds, unlike in the JSON reader, which
    // rejects both.
    const std::pair<const char*, int64_t> lifetimes[] = {
        {"<Expires_In/>", 1}, {"<Expires_In>3600000</Expires_In>", 3600},
        {"<Expires_In>-5000</Expires_In>", 0}, {"<Expires_In>soon</Expires_In>", 0}};
    for (const auto& [element, expected] : lifetimes) {
        SCOPED_TRACE(element);
        p.Expires_In = 1;
        ASSERT_TRUE(p.setProfileData(std::string("<profileData><UserData>") + element +
                                     "</UserData></profileData>"));
        EXPECT_EQ(p.Expires_In, expected);
    }

    // Once an IDXProfile element is there, its JSON is the whole source and the Name next to it is
    // not used.
    ASSERT_TRUE(p.setProfileData("<profileData><UserData><Name>ignored</Name>"
                                 "<IDXProfile>{\"name\":\"from json\"}</IDXProfile></UserData>"
                                 "</profileData>"));
    EXPECT_EQ(p.Name, "from json");
    EXPECT_EQ(p.AccessToken, "");  // the JSON reader empties absent members
    EXPECT_FALSE(p.setProfileData("<profileData><UserData><IDXProfile>{bad</IDXProfile>"
                                  "</UserData></profileData>"));
    // The JSON text is stored even though it could not be read, just as in a direct call to
    // setProfileDataJson.
    EXPECT_EQ(p.IDXProfile, "{bad");
    EXPECT_FALSE(p.setProfileData("nope"));
    EXPECT_TRUE(logged(50, "Failed while parsing response received - setProfileData"));
}

TEST_F(UserProfileDataTest, DefaultFormReadsNamesAndPermissionsOnly) {
    UserProfileData p(nullptr);
    p.AccessToken = "keep";
    ASSERT_TRUE(p.setDefaultUserProfileData(
        "<profileData><UserData><Name>N</Name><UserID>a@b</UserID><MrktPerm>p</MrktPerm>"
        "<AccessToken>other</AccessToken></UserData></profileData>"));
    EXPECT_TRUE(logged(30, "Set Default User Profile Data..."));
    EXPECT_EQ(p.Name, "N");
    EXPECT_EQ(p.UserGuid, "a");
    EXPECT_EQ(p.MrktPerm, "p");
    // The token sits in the same UserData element as the names that were read, so its survival
    // shows that this reader passes over it rather than failing to reach it.
    EXPECT_EQ(p.AccessToken, "keep");
    EXPECT_FALSE(p.setDefaultUserProfileData("<profileData>"));
}

TEST_F(UserProfileDataTest, TokensNeverReachALogLine) {
    ASSERT_TRUE(profile.setProfileDataFromUI(kFullProfile));
    std::string out;
    profile.getProfileData(out, nullptr);
    // This text lacks its closing tag. Together with the two JSON texts below, one with an object
    // as token and one without its closing brace, it takes the failure paths, where a message
    // might quote the input. The results are ignored because only the log matters here.
    profile.setProfileDataFromUI("<profileData><AccessToken>ACCESS-TOKEN-1</AccessToken>");
    profile.setProfileData("<profileData><UserData><AccessToken>NESTED-ACCESS</AccessToken>"
                           "</UserData></profileData>");
    profile.setProfileDataJson(R"({"access_token":"JSON-ACCESS","refresh_token":{"x":1}})");
    profile.setProfileDataJson(R"({"access_token":"JSON-ACCESS")");
    // Without captured lines the loop below would pass without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const LogLine& l : lines) {
        for (const char* secret : {"ACCESS-TOKEN-1", "REFRESH-TOKEN-1", "NESTED-ACCESS", "JSON-ACCESS"})
            EXPECT_EQ(l.text.find(secret), std::string::npos) << l.text;
    }
}

TEST_F(UserProfileDataTest, SnapshotsAreConsistentWhileAnotherThreadWrites) {
    // The writer thread logs as well, and captureLog appends to a vector without a lock, so the
    // hook has to be off before that thread starts.
    kLogMessageFnPtr = nullptr;
    const std::string profiles[] = {
        "<profileData><Name>one</Name><Email>one@x</Email><UserID>one@x</UserID></profileData>",
        "<profileData><Name>two</Name><Email>two@x</Email><UserID>two@x</UserID></profileData>"};
    // Filled before the thread starts, because the check in the loop would fail on an empty
    // profile: an empty Name calls for the Email "@x".
    ASSERT_TRUE(profile.setProfileDataFromUI(profiles[0]));
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) profile.setProfileDataFromUI(profiles[i % 2]);
    });
    for (int i = 0; i < 2000; ++i) {
        // Both profiles keep Email equal to Name plus "@x" and UserGuid equal to Name. A snapshot
        // mixing the two, such as "one" with "two@x", breaks this, so the copy has to be taken
        // under the same lock as a complete write.
        const UserProfileFields f = profile.snapshot();
        ASSERT_EQ(f.Email, f.Name + "@x");
        ASSERT_EQ(f.UserGuid, f.Name);
    }
    writer.join();
}

} // namespace

namespace {

TEST(UserProfileOwnership, TheContextOwnsOneEmptyProfile) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UserProfileData* p = context->getUserProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getOwner(), context);
    EXPECT_EQ(p->Email, "");
    EXPECT_EQ(p->Expires_In, 0);
    EXPECT_FALSE(p->foundToken);
    EXPECT_EQ(context->networkPreferences->snapshot().proxyType, NetworkPreferences::PreferenceType::Server);
    // Has to come last, since both the profile and the network preferences above are reached
    // through this instance.
    ApplicationContext::DestroyInstance();
}

} // namespace
