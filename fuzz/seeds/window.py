# Seeds for the window handlers: each walks a path the recorded seeds leave
# (fuzz/seeds/make.py writes them).
from encode import *  # noqa: F401,F403


UI = "K3Container_UICore"
BL = "K3Container_BL"


# The pin button takes the window off the menu bar; a drag of the top bar then
# leaves it alone. Pinned again, the drag moves the popover.
seed("HandleTopNavDrag-as-window", [
    rec("OpenAsWindow", source=UI),
    rec("GetWindowState", source=UI),
    rec("HandleTopNavDrag", source=UI),
    rec("OpenAsWindow", source=UI),
    rec("HandleTopNavDrag", source=UI)], life=STARTED)

# A tab switch whose payload does not parse: an empty tab, still stored and counted.
seed("SwitchTab-unparsable", [
    rec("SwitchTab", "<d><switchToObj><sourceID>HomePanel_BL", source=BL)],
     life=STARTED | SIGNED_IN)

# With the home-panel badging feature on, a badge is taken and shown; a sync
# error then replaces it.
seed("ChangeNotificationIcon-badging-on", [
    rec("UserContextData", features(feature("homePanelBadging", "ENABLED")), source=BL),
    rec("ChangeNotificationIcon",
        "<NotificationIconData><iconType>badge</iconType><showCount>false</showCount><count>0</count>"
        "</NotificationIconData>", source=BL),
    rec("CurrentNotificationIcon", source=UI),
    rec("ChangeNotificationIcon",
        "<NotificationIconData><iconType>syncerror</iconType><showCount>false</showCount><count>0</count>"
        "</NotificationIconData>", source=BL),
    rec("CurrentNotificationIcon", source=UI)], life=STARTED)

# The avatar feature turned off: the picture is not passed on, the daily
# workflow asks for none.
seed("ShowUserProfilePic-avatar-off", [
    rec("UserContextData", features(feature("AvatarFeature", "DISABLED")), source=BL),
    rec("ShowUserProfilePic", "<pic><url>https://example.com/a.png</url></pic>", source=BL),
    rec("Start24HrWorkflow", source=BL)],
     life=STARTED | SIGNED_IN)
