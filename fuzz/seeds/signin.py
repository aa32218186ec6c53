# Seeds for the sign-in and asset-drive handlers: each walks a path the recorded
# seeds leave (fuzz/seeds/make.py writes them).
from encode import *  # noqa: F401,F403

PROFILE = ("<profileData><Name>Grace Hopper-Lindqvist</Name><Email>grace.hopper@example.org</Email>"
           "<UserID>GRACE1906ABCDEF@OrbelID</UserID><UserGuid>7F3E2D1C-0000-4000-8000-00000000G196</UserGuid>"
           "<AccessToken>AT-long-access-token-0001</AccessToken><RefreshToken>RT-long-refresh-token-0001</RefreshToken>"
           "<DeviceID>device-identifier-0001</DeviceID></profileData>")
BL = "K3Container_BL"


# The quit was confirmed: a sign-in that arrives afterwards does nothing.
seed("SignInComplete-after-quit-confirmation",
     [answer(BL, "GetUserProfileXml", PROFILE), rec("OnQuitConfirmationDone"), rec("SignInComplete")], life=STARTED)

# Only the business-logic applet signs the user out: the core's attempt is refused.
seed("SigningOut-stranger", [rec("SigningOut", source="Core")], life=STARTED | SIGNED_IN)

# The feature service enables the asset server; an asset URI then switches its sign-in on
# and tells the view, and the drive's mount report follows.
seed("OxmUriHandlerMount-enabled", [rec("FxsOxmEnabled", "<data><value>true</value></data>"), rec("OxmUriHandlerMount"),
                                 rec("OnOxmDriveMounted")], life=STARTED | SIGNED_IN)
