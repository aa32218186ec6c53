/*
 * Builds the dictionary paths, asks the localisation applet for the locale, and turns the XML
 * command line into "--NAME=TEXT" arguments. Both dictionary paths start from the folder above the
 * bundle's parent, and only the locale path may switch to another base. The locale request takes
 * the module's identity from the gateway, so it needs an initialized one to name the right applet.
 */
#include "core/K3ContainerCommonUtils.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/MessageObject.h"
#include "utils/FileUtils.h"
#include "utils/XMLParser.h"

#include <algorithm>

namespace {

const char* kDictionary = "TSR/resource/Dictionary";

// Takes the folder that holds the bundle and goes one level up: a bundle parent of /a/b/c gives
// /a/b.
std::string hostParentFolder() {
    std::string path;
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kBundleParentDir, path, nullptr);
    BrennUtils::FileUtils::GetParentDirectory(path);
    return path;
}

std::string withDictionary(std::string folder) {
    BrennUtils::FileUtils::AppendPath(folder, kDictionary, nullptr);
    return folder;
}

// Letters, digits, "_" and "-", at most 32 characters: anything else in the
// reply (a document, a second line) is no locale a view could use.
bool isLocaleName(const std::string& text) {
    constexpr size_t kMaxLocaleName = 32;
    // The empty test is needed because all_of is true for an empty range. "en_US" passes, while
    // "<undefined/>" fails at its first character.
    return !text.empty() && text.size() <= kMaxLocaleName &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

} // namespace

namespace K3ContainerCommonUtils {

std::string getDictionaryPathForTexts() { return withDictionary(hostParentFolder()); }

std::string getDictionaryPathForLocale() {
    std::string folder = hostParentFolder();
    std::string common;
    // The folders are compared as plain strings, so two spellings of one folder count as different
    // and keep the first base.
    if (BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kDesktopCommonDir, common,
                                                nullptr) &&
        folder == common) {
        // Cleared first so that a failed lookup cannot leave the desktop-components folder in use.
        folder.clear();
        BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kProductUtilitiesDir, folder,
                                                nullptr);
    }
    return withDictionary(folder);
}

bool getLocale(std::string& locale) {
    ExternalGateway* gateway = ApplicationContext::GetInstance()->getExternalGateway();
    BrennUtils::XMLParser parser;
    std::string payload;
    ODNode root = nullptr;
    // If the skeleton cannot be built, the request still goes out with an empty payload.
    if (parser.initWithXMLString("<localize/>") && parser.getRootNode(root)) {
        parser.addChildToNode("appletID", gateway->getAppletID(), root);
        parser.addChildToNode("appletVersion", gateway->getAppletVersion(), root);
        parser.addChildToNode("path", getDictionaryPathForLocale(), root);
        parser.getXMLString(payload);
    }
    MessageObject record;
    record.targetID = "LocManager_CoreExt";
    record.targetVersion = "1.0";
    record.message = "GetLocaleForApplet";
    record.xmlData = payload;
    // With no host registered the reply is "", which fails the name test below and ends as "en_US"
    // and false.
    locale = gateway->sendSyncMessageToApplet(record);
    // "<undefined/>" is the host's word for no answer; caching it, or any other
    // reply that is not a locale name, would pin a locale that no view can use.
    if (!isLocaleName(locale)) {
        locale = "en_US";
        return false;
    }
    return true;
}

bool getArgumentVectorFromCommandLineXml(std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded) {
    return getArgumentVectorFromCommandLineXml(ApplicationContext::GetInstance()->getCommandLineXml(), args,
                                               excluded);
}

bool getArgumentVectorFromCommandLineXml(const std::string& commandLineXml, std::vector<std::string>& args,
                                         const std::vector<std::string>& excluded) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString(commandLineXml) || !parser.getRootNode(root)) {
        // args keeps what the caller had in it; arguments are added to it and nothing is removed.
        return true;
    }
    for (const auto& [name, text] : parser.getMapFromNode(root)) {
        if (name == "instance" || name == "appID" || name == "appVersion") {
            continue;
        }
        std::string argument = "--" + name + "=" + text;
        // The whole argument is compared, not its name: excluding "--mode=tray" drops a child mode
        // with the text tray, but "--mode" alone drops nothing.
        if (std::find(excluded.begin(), excluded.end(), argument) == excluded.end()) {
            args.push_back(std::move(argument));
        }
    }
    return true;
}

} // namespace K3ContainerCommonUtils
