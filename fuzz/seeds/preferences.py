# Seeds for the preferences view handlers (fuzz/seeds/make.py writes them).
from encode import *  # noqa: F401,F403

UI = "K3Container_UICore"

# The feature service announces the end of self-update support for this OS:
# the deprecation banner is due from here on.
EOL = rec("UserContextData",
          features(feature("selfUpdateDeprecateFeature", "ENABLED",
                          "<details><type>eol-notice</type><os-name><mac>10.13</mac></os-name></details>")),
          source="K3Container_BL")

# The general tab built while the banner is due carries its state.
seed("CreateGeneralPrefsView-banner-due",
     [EOL, rec("CreateGeneralPrefsView", "", source=UI)], life=STARTED | SIGNED_IN)
# The refresh on showing the window carries it too.
seed("ShowingPreferences-banner-due",
     [EOL, rec("ShowingPreferences", "", source=UI)], life=STARTED | SIGNED_IN)

