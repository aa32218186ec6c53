/*
 * Expands the string list into a table of member pointers and keys, then fills each field through
 * its pointer.
 */
#include "core/DisplayData.h"

#include "core/ApplicationContext.h"
#include "core/LocManager.h"

const std::vector<std::pair<DisplayData::Field, const char*>>& DisplayData::fieldKeys() {
    static const std::vector<std::pair<Field, const char*>> table = {
#define K3_DISPLAY_ROW(field, key) {&DisplayData::field, key},
        K3_DISPLAY_STRINGS(K3_DISPLAY_ROW)
#undef K3_DISPLAY_ROW
    };
    return table;
}

void DisplayData::setDisplayData() {
    fill.run([this] {
        LocManager* locManager = ApplicationContext::GetInstance()->getLocManager();
        // Without a localisation manager each text becomes empty, and loaded is still set.
        for (const auto& [field, key] : fieldKeys())
            this->*field = locManager ? locManager->getLocalizedData(key) : std::string();
        loaded = true;
    });
}
