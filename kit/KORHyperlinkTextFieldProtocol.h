// What a delegate of the hyperlink text field may implement: it receives the
// event map of a click on a link without an address ("event" = "click", plus
// "context" and "componentID" when the link has them) and answers whether it
// handled the click.
#pragma once

#include <map>
#include <string>

class KORHyperlinkTextFieldProtocol {
public:
    virtual ~KORHyperlinkTextFieldProtocol() = default;
    virtual bool UpdateEventData(std::map<std::string, std::string>* eventMap) = 0;
};
