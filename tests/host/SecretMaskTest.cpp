// What the host prints: the values of token and password elements and
// attributes are masked, whatever their case or how the markup is written.
#include "host/SecretMask.h"

#include <gtest/gtest.h>

TEST(SecretMask, TokenAndPasswordValuesBecomeStars) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<profileData><Name>Ada</Name><AccessToken>AT-1</AccessToken><RefreshToken>RT-2</RefreshToken></profileData>",
         "<profileData><Name>Ada</Name><AccessToken>***</AccessToken><RefreshToken>***</RefreshToken></profileData>"},
        {"<message><accesstoken>AT-1</accesstoken></message>", "<message><accesstoken>***</accesstoken></message>"},
        {"<proxyuser>pat</proxyuser><proxypassword>pw</proxypassword>",
         "<proxyuser>pat</proxyuser><proxypassword>***</proxypassword>"},
        {"<PASSWORD>pw</PASSWORD><proxy-password>pw</proxy-password>", "<PASSWORD>***</PASSWORD><proxy-password>***</proxy-password>"},
        // Attributes, markup inside the value, an empty and a self-closed element.
        {"<cred password=\"pw\" user='pat' access_token='t'/>", "<cred password=\"***\" user='pat' access_token='***'/>"},
        {"<token><![CDATA[t<x>]]></token>", "<token>***</token>"},
        {"<token></token><token/>", "<token></token><token/>"},
        // Markup carried as escaped text, a value cut off by a shortened line.
        {"&lt;AccessToken&gt;AT-1&lt;/AccessToken&gt;", "&lt;AccessToken&gt;***&lt;/AccessToken&gt;"},
        {"reply: <data><password>pw-cut", "reply: <data><password>***"},
        // Nothing secret: the text stays byte for byte.
        {"payload: <data><index>3</index></data> token count 2", "payload: <data><index>3</index></data> token count 2"},
        {"a < b > c", "a < b > c"},
    };
    for (const Case& c : cases) EXPECT_EQ(k3host::maskSecrets(c.in), c.out) << c.in;
}
