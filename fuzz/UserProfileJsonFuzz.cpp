// Arbitrary bytes as the identity service's JSON profile, and as the profile XML
// the sign-in hands over; a profile read is written back out.
#include "preferences/UserProfileData.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UserProfileData profile(nullptr);
    std::string out;
    if (!text.empty() && text[0] == '<') {
        profile.setProfileDataFromUI(text);
        profile.setDefaultUserProfileData(text);
        profile.setProfileData(text);
    } else {
        profile.setProfileDataJson(text);
    }
    profile.getProfileData(out, nullptr);
    profile.snapshot();
    profile.clear();
    return 0;
}
