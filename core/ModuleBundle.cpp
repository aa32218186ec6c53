/*
 * The function's own address tells which bundle holds this code.
 */
#include "core/ModuleBundle.h"

k3platform::Bundle ModuleBundle() {
    return k3platform::Bundle::containing(reinterpret_cast<const void*>(&ModuleBundle));
}
