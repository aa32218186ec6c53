# Seeds for the quit, relaunch, self-update and analytics handlers: each walks
# a path the recorded seeds leave (fuzz/seeds/make.py writes them).
from encode import *  # noqa: F401,F403

UI = "K3Container_UINative"
WEB = "K3Container_UICore"
SU = "SelfUpdater"

# The quit confirmation is shown (the alert's first button ends it at once),
# but the host answers every send of that Quit with null, the confirmation's
# own answer too, so it never comes back: the dialog still counts as open. A
# second Quit and a ShowQuitDialog are dropped, setQuitConfirmationDone finds
# no open confirmation to end, the cancel closes it, and the next Quit asks.
seed("Quit-while-dialog-open", life=STARTED | SIGNED_IN, steps=[
    service(),
    rec("EnableQuit"),
    rec("Quit", "", replies=[""] * 16),
    rec("Quit"),
    rec("ShowQuitDialog"),
    rec("setQuitConfirmationDone"),
    rec("OnUIQuitConfirmationCancel", source=UI, main=True, is_async=True),
    rec("Quit"),
])

# A signed-in user: a relaunch is refused while signing out is disabled; then
# asked, with every send of that record answered null by the host, so the
# dialog's answer never comes back and a further request is dropped while it
# counts as open; the cancel closes it, the next request asks again (the first
# button answers OnUIRelaunchConfirmation, which marks it seen), and the last
# relaunches without asking.
seed("ShowReLaunchDialog-asked-once", life=STARTED | SIGNED_IN, steps=[
    service(),
    rec("EnableQuit"),
    rec("DisableSignOut"),
    rec("ShowReLaunchDialog"),
    rec("EnableSignOut"),
    rec("ShowReLaunchDialog", "", replies=[""] * 16),
    rec("ShowReLaunchDialog"),
    rec("OnUIRelaunchConfirmationCancel", source=UI, main=True, is_async=True),
    rec("ShowReLaunchDialog"),
    rec("ShowReLaunchDialog"),
])

# The pseudo progress of an installation (a second start while it runs is
# read as progress): a real value of 0 never passes it
# and 100 always does, whatever the thread has shown by then; a value missing
# while it runs is passed on; an error stops it with the value shown, also when
# the value element has an attribute (the value is then passed as it came); a
# start that is not "true" runs none.
PROG = "<data><ProgressInfo><status>%s</status><progressVal>%s</progressVal></ProgressInfo></data>"
START = "<data><IPCPackageInstallationStart>true</IPCPackageInstallationStart>" \
        "<ProgressInfo><status>installing</status><progressVal>%s</progressVal></ProgressInfo></data>"
seed("SelfUpdateMessage-pseudo-progress", life=STARTED, steps=[
    rec("SelfUpdateMessage", START % "10", source=SU),
    rec("SelfUpdateMessage", START % "0", source=SU),
    rec("SelfUpdateMessage", PROG % ("installing", "0"), source=SU),
    rec("SelfUpdateMessage", "<data><ProgressInfo><status>installing</status></ProgressInfo></data>", source=SU),
    rec("SelfUpdateMessage", PROG % ("installing", "100"), source=SU),
    rec("SelfUpdateMessage", START % "30", source=SU),
    rec("SelfUpdateMessage", PROG % ("error", "0"), source=SU),
    rec("SelfUpdateMessage", START % "95", source=SU),
    rec("SelfUpdateMessage", "<data><ProgressInfo><status>error</status><progressVal unit=\"%\">3</progressVal>"
        "</ProgressInfo></data>", source=SU),
    rec("SelfUpdateMessage", "<data><IPCPackageInstallationStart>true</IPCPackageInstallationStart></data>",
        source=SU),
    rec("SelfUpdateMessage", PROG % ("installing", "100"), source=SU),
    rec("SelfUpdateMessage", "<data><IPCPackageInstallationStart>false</IPCPackageInstallationStart>"
        "<ProgressInfo><status>installing</status><progressVal>5</progressVal></ProgressInfo></data>", source=SU),
])

# The update view's events: one with an action (the applet's reply comes
# back), one that does not parse (the copy goes with no name).
seed("SelfUpdateEventHandle-actions", life=STARTED, steps=[
    rec("SelfUpdateEventHandle", "<x><action>SUStart</action><v>1</v></x>", source=WEB, replies=["<ok/>"]),
    rec("SelfUpdateEventHandle", "not xml", source=WEB),
])

# A repair event without its name, then a whole one.
seed("SendRepairAnalytics-no-name", life=STARTED, steps=[
    rec("SendRepairAnalytics", "<event><eventSource>menu</eventSource></event>"),
    rec("SendRepairAnalytics", "<event><eventName>TSRC_REPAIR</eventName><eventSource>menu&amp;x</eventSource>"
        "</event>", replies=["<ok/>"]),
])
