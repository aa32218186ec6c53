# Seeds for recovery from UI failures, start-up, the service's start and its
# supervision (fuzz/seeds/make.py writes them). The recorded seeds walk every
# other branch of these handlers that an input can take; each seed here takes
# one that they miss.
from encode import *  # noqa: F401,F403


def command_line(**elements):
    inner = "<appletID>K3Container_UINative</appletID><appletVersion>1.0</appletVersion>"
    inner += "".join("<%s>%s</%s>" % (k, v, k) for k, v in elements.items())
    return "<CommandLineArguments>" + inner + "</CommandLineArguments>"


def start_up(payload):
    return rec("PreTSRCStartedUp", payload, source="Core")


# A hidden start while the desktop service already runs, and the business-logic
# applet answers the profile request with nothing at all (not "Undefined"):
# nobody is signed in, so the start comes up visibly for the sign-in.
seed("PreTSRCStartedUp-hidden-service-runs-empty-profile",
     [service(), answer("K3Container_BL", "GetUserProfileXml", ""),
   start_up(command_line(closeWindow="true"))])

# A visible start whose command line asks for no window (the first "onDOMReady"
# then shows none) and carries the analytics identifiers.
seed("PreTSRCStartedUp-no-window-with-analytics-ids",
     [start_up(command_line(closeWindow="false", showwindow="false", kpcCodeQbs="KPC9",
                         qbsInstallerWorkflowID="WF-12", userGuid="U-77"))])

# The renderer ends while the service runs and the avatar feature is off: the
# view is made again without reload and no profile picture is asked for.
seed("OnRenderProcessTerminated-service-runs-no-reload",
     [service(), rec("OnRenderProcessTerminated", "<isReload>false</isReload>", source="K3Container_UICore")],
     life=STARTED)

# The service's start and the sign-in both come before start-up: the page's
# first ready report replays the deferred start and, the user being signed in
# and no view made yet, creates the view.
seed("OnDOCReady-before-start-up-creates-view",
     [rec("onDOCReady", "", source="K3Container_UICore")],
     life=PENDING | SIGNED_IN)
