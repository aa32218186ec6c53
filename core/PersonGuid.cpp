/*
 * Wraps a person's GUID in a small XML payload and sends it as a "SetPersonGuid" record to the
 * given applet, with the external gateway's own applet identity as the source.
 */
#include "core/PersonGuid.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/DirectRecord.h"
#include "utils/LogText.h"
#include "utils/XMLEscape.h"

bool setPersonGuidInCoreExt(const std::string& targetID, const std::string& personGuid, bool isAsync) {
    // The gateway must exist before this call, because its identity is read while the record is
    // built.
    ExternalGateway* gateway = ApplicationContext::GetInstance()->getExternalGateway();
    // The GUID comes from outside; escaping keeps ordinary GUIDs byte for byte.
    const std::string payload = "<k3prefs><pguid>" +
                                BrennUtils::EscapeOutsideXMLText(personGuid, "SetPersonGuid") +
                                "</pguid></k3prefs>";
    MessageObject record = directRecord(
        "Applet", {targetID, "1.0", ""},
        {gateway->getAppletID(), gateway->getAppletVersion(), gateway->getAppletInstanceID()},
        "SetPersonGuid", payload, isAsync);
    std::string reply = gateway->sendMessage(record);
    K3Log(30, "MessageHandler", "setPersonGuidInCoreExt responseXML => %s", logSafe(reply));
    return true;
}
