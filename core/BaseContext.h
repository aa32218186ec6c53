// The abstract base of the application context: what the analytics client and
// the user profile reach without knowing the whole context.
#pragma once

#include <string>

class ExternalGateway;
class UserProfileData;

class BaseContext {
public:
    virtual UserProfileData* getUserProfile() = 0;
    virtual ExternalGateway* getExternalGateway() = 0;
    virtual bool isAppUpToDate() { return false; }

    std::string eulaLanguage;
    std::string mktContext;

protected:
    // Never destroyed through the base.
    ~BaseContext() = default;
};
