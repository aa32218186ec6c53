// The view controller of the nib "IDXType3View": one view that hosts the
// type-3 sign-in web view.
#pragma once

#include "platform/View.h"

#include <string>

class IDXType3ViewController : public k3platform::ViewController {
public:
    IDXType3ViewController() { setClassName("IDXType3ViewController"); }
    // Builds the view from the nib; false when the nib is missing.
    bool loadView(const std::string& nibName);
};
