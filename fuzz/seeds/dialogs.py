# Seeds for the dialog handlers (fuzz/seeds/make.py writes them).
from encode import *  # noqa: F401,F403


BL = "K3Container_BL"

ALERT = ("<AlertData><showIcon>true</showIcon><alertText>Offline</alertText><onActionMessage>OnRetry"
         "</onActionMessage><context>c1</context><okText>Retry</okText></AlertData>")

# The recorded seeds already take every branch of these handlers that an input
# can choose. What they leave is clean-up after a failed allocation, which the
# allocation sweep reaches only in the last record of an input: each seed here
# ends in the record it is about, in a started life, so that the sweep over it
# fails that handler's own allocations (measured: each gives the sweep clean-up
# edges no recorded seed gives it).

# The native sign-in prompt for a server, built and answered (first button).
seed("ShowAuthenticationPrompt-started",
     [rec("ShowAuthenticationPrompt", "<message><url>https://files.example.com:8443/dav/x</url></message>")], life=STARTED)
# The web UI's proxy dialog, asked for by the business-logic applet.
seed("ShowProxyDialog-started", [rec("ShowProxyDialog", "", source=BL)], life=STARTED)
# A sign-in error without texts of its own: the "signed out" dialog.
seed("ShowIdxErrorDialog-signed-out",
     [rec("ShowIdxErrorDialog", "<AlertData><context>IdxErrorAccessDenied</context></AlertData>", source=BL)], life=STARTED)
# The offline bar, rebuilt from the alert record.
seed("ShowContinueOfflineBar-started", [rec("ShowContinueOfflineBar", ALERT)], life=STARTED)
# The error dialog's second button, passed on to the business-logic applet.
seed("ErrorDialogCancelClick-started", [rec("ErrorDialogCancelClick", "", source="WebUI")], life=STARTED)
