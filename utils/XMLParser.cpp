/*
 * Loads one XML document into a libxml2 tree and lets callers query, read, change and write it
 * through opaque node and list handles. Both init methods parse through parseBytes and set the
 * document once; queries run through evaluate, which stores its result lists in the parser so that
 * list handles stay usable. Nodes that are created on their own or taken out of a tree hang in a
 * second, scratch document, so their handles outlive the removal. Queries need a loaded document,
 * adding and deleting nodes do not. The destructor ends the life of the list and node handles.
 */
#include "utils/XMLParser.h"

#include "platform/AtomicFile.h"
#include "utils/BrennLog.h"
#include "utils/XMLEscape.h"
#include "utils/XMLThreadCache.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace BrennUtils {

// What an ODNodeList handle points to. The pointers are borrowed: the nodes belong to their
// document, so dropping a list frees no node.
struct XMLParser::NodeList {
    std::vector<xmlNodePtr> nodes;
};

namespace {

// No DTD loading and no network. Without XML_PARSE_NOENT the parser keeps
// entity references as nodes instead of substituting them, but reading a
// node's text still expands them, on every read: a document with a DOCTYPE
// (where entities are declared) is therefore refused outright, see
// parseBytes. Names are not interned in a per-document dictionary so that a
// subtree can outlive the document it was parsed into.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT;

constexpr const char* kDoctypeError = "document holds a DOCTYPE";

// Called by the parser when it meets a DOCTYPE, before it reads any
// declaration of it: marks the parse and stops it there.
void refuseDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    // Relies on the parser context being its own SAX user data, and on parseBytes having stored
    // the address of its doctype flag in _private before parsing. Stopping alone would look like
    // any other failed parse; the flag is what tells the caller why.
    auto context = static_cast<xmlParserCtxtPtr>(userData);
    *static_cast<bool*>(context->_private) = true;
    xmlStopParser(context);
}

// Both constructors and parseBytes come through here, possibly on several threads at once;
// call_once lets one of them do the set-up while the others wait for it.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

xmlNodePtr asNode(ODNode node) { return static_cast<xmlNodePtr>(node); }

// libxml2 ends its messages with a line break, which would split a log line. A null message gives
// an empty text.
std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Collects libxml2's diagnostics of one call on this thread, instead of
// letting the library print them.
class ErrorCapture {
public:
    // The handler in place is remembered before it is replaced, and the destructor puts it back,
    // so captures can nest. An instance has to stay in a narrow scope around the library call,
    // because errors reported while it lives are taken from whoever listened before.
    ErrorCapture() : previous(xmlStructuredError), previousContext(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(this, &ErrorCapture::receive);
    }
    ~ErrorCapture() { xmlSetStructuredErrorFunc(previousContext, previous); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    bool failed = false;
    std::string description;

private:
    // Called from inside the library: an exception must not pass through its
    // frames, which would leave what it was building unfreed. Without memory
    // for the text the caller falls back on the library's last error.
    static void receive(void* self, xmlErrorPtr error) noexcept {
        auto* capture = static_cast<ErrorCapture*>(self);
        // Warnings do not count as a failure, so a document that only draws warnings still loads.
        if (!error || error->level < XML_ERR_ERROR) {
            return;
        }
        // The first error is the one worth reporting, since later ones are often consequences of
        // it.
        if (!capture->failed) {
            try {
                capture->description = trimmed(error->message);
            } catch (const std::bad_alloc&) {
                capture->description.clear();
            }
        }
        // Set outside the try block, so the failure is recorded even when its text could not be
        // copied.
        capture->failed = true;
    }

    xmlStructuredErrorFunc previous;
    void* previousContext;
};

// Whitespace-only text between elements is layout, not content. A sole
// whitespace child is kept: it is the element's value.
void dropLayoutText(xmlNodePtr parent) {
    // The first pass looks for an element child, because the same blank text means different
    // things with and without one. "<a> <b/> </a>" loses both blanks, while "<a> </a>" keeps its
    // single space as the value.
    bool hasElement = false;
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            hasElement = true;
            break;
        }
    }
    xmlNodePtr child = parent->children;
    while (child) {
        // Read before the child may be freed, after which its next pointer is gone.
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            // The recursion goes as deep as the elements nest; the parser's own depth limit bounds
            // that, as the options do not include XML_PARSE_HUGE.
            dropLayoutText(child);
        } else if (hasElement && child->type == XML_TEXT_NODE && xmlIsBlankNode(child)) {
            // The type test above matters beside xmlIsBlankNode, which also accepts CDATA
            // sections: blank text written as CDATA is kept.
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

// The parsed document, or null with a description of the first error. Any
// error, even one after which the library produced a document, is a failure,
// and so is a DOCTYPE (doctype then tells it apart).
xmlDocPtr parseBytes(const char* data, size_t size, const char* encoding, int options,
                     std::string& error, bool& doctype) {
    // Reset first, so that the early returns below do not report a DOCTYPE left over from the
    // caller.
    doctype = false;
    initLibrary();
    if (size == 0) {
        error = "Document is empty";
        return nullptr;
    }
    // The library takes the size as an int, so anything above INT_MAX would be cut or turn
    // negative in the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        error = "Document is too large";
        return nullptr;
    }
    // Naming UTF-8 sends every byte through the library's converter. Where the
    // first bytes show no other encoding, the library reads UTF-8 as it is.
    if (encoding && std::strcmp(encoding, "UTF-8") == 0) {
        // Four bytes are enough for the library's detection. Text that begins with "<a/>" shows
        // nothing and "<?xm" shows UTF-8, so both drop the name and skip the converter; a UTF-16
        // byte order mark such as FF FE keeps the name that was given.
        xmlCharEncoding detected =
            xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(data),
                                  static_cast<int>(size < 4 ? size : 4));
        if (detected == XML_CHAR_ENCODING_NONE || detected == XML_CHAR_ENCODING_UTF8) {
            encoding = nullptr;
        }
    }
    // Borrowed rather than created, and fitted to these options, which is why the same options go
    // along when it is given back.
    xmlParserCtxtPtr context = xmlcache::takeParserContext(options);
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    // The parser's own reading finds a DOCTYPE wherever a text scan could be
    // fooled (comments, CDATA, attribute values, other encodings).
    context->_private = &doctype;
    // Replaces the library's own handler, so no internal subset gets built; the flag behind
    // _private is then the main sign of a DOCTYPE.
    context->sax->internalSubset = &refuseDoctype;
    // The context goes back and an unused document goes however this ends:
    // an exception from an allocation below must not leak either.
    bool wellFormed = false;
    // wellFormed is captured by reference, so the cache learns its value at the moment of return:
    // still false when an exception unwinds from here, true only after a parse without errors.
    const auto giveBack = [&](xmlParserCtxtPtr c) { xmlcache::giveBackParserContext(c, options, wellFormed); };
    std::unique_ptr<xmlParserCtxt, decltype(giveBack)> loan(context, giveBack);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> parsed(nullptr, [](xmlDocPtr d) { xmlFreeDoc(d); });
    xmlDocPtr doc = nullptr;
    std::string description;
    {
        ErrorCapture capture;
        doc = xmlCtxtReadMemory(context, data, static_cast<int>(size), nullptr, encoding, options);
        // Ownership is taken at once, because copying the description below can throw. doc stays a
        // plain alias for the checks that follow.
        parsed.reset(doc);
        doctype = doctype || (doc && (doc->intSubset || doc->extSubset));
        // Namespace errors count too: "<x:a/>" with an undeclared prefix is well-formed as plain
        // XML, but nsWellFormed is off and the document is refused.
        wellFormed = doc && !doctype && context->wellFormed && context->nsWellFormed && !capture.failed;
        // The fixed text wins over whatever the stopped parser reported, so a refused DOCTYPE
        // reads the same in the log wherever it stood.
        description = doctype ? kDoctypeError : capture.description;
    }
    // Covers a failure that left no text in the capture. The branch is also taken on success,
    // where the description is then not used.
    if (description.empty()) {
        xmlErrorPtr last = xmlCtxtGetLastError(context);
        description = last && last->message ? trimmed(last->message) : "not well-formed";
    }
    // The context goes back only now because the last error read above lives inside it. The
    // document does not depend on it, having been parsed without a dictionary.
    loan.reset();
    if (!wellFormed) {
        error = description;
        return nullptr;
    }
    // Comments and processing instructions beside the root element are passed over, as they have
    // no element content to tidy.
    for (xmlNodePtr child = doc->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            dropLayoutText(child);
        }
    }
    // From here the caller owns the document and frees it with xmlFreeDoc.
    return parsed.release();
}

// Text the library allocated, freed however the scope ends.
struct FreeText {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using Text = std::unique_ptr<xmlChar, FreeText>;

// The node text: all text below the node, joined in document order.
bool nodeText(xmlNodePtr node, std::string& out) {
    // A namespace declaration is an xmlNs behind a node pointer and lacks most fields of a node.
    // For "<a>x<b>y</b>z</a>" the element a gives "xyz"; on false, out stays as it was.
    if (!node || node->type == XML_NAMESPACE_DECL) {
        return false;
    }
    const Text content(xmlNodeGetContent(node));
    if (!content) {
        return false;
    }
    out = reinterpret_cast<const char*>(content.get());
    return true;
}

// Gives the name as written in the document, prefix included, such as "x:a". Other node types are
// refused because libxml2 gives them internal names like "text", which must not pass for a tag.
bool nodeName(xmlNodePtr node, std::string& out) {
    if (!node || !node->name ||
        (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE)) {
        return false;
    }
    std::string name;
    if (node->ns && node->ns->prefix) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(node->name);
    out = name;
    return true;
}

// The node's own XML text, without added whitespace.
bool dumpNode(xmlNodePtr node, std::string& out) {
    const std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer) {
        return false;
    }
    // The two zeros are the indentation level and the format switch, both off. The call returns a
    // byte count, or -1 on failure, in which case out is not touched.
    bool ok = xmlNodeDump(buffer.get(), node->doc, node, 0, 0) >= 0;
    if (ok) {
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                   static_cast<size_t>(xmlBufferLength(buffer.get())));
    }
    return ok;
}

// The whole document, indented, in UTF-8 whatever it declares. libxml2 adds
// indentation only to elements that hold no text.
bool dumpDocument(xmlDocPtr doc, std::string& out) {
    // The library allocates the text and leaves the pointer null on failure, so the pointer is
    // what gets tested. The final 1 in the call switches indentation on.
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &dumped, &size, "UTF-8", 1);
    const Text text(dumped);
    if (!text) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(text.get()), static_cast<size_t>(size));
    return true;
}

// Guards addChildToNode: hanging a node below itself would tie the parent links into a ring and
// cut it off from the document.
bool isAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
    for (xmlNodePtr at = node; at; at = at->parent) {
        if (at == candidate) {
            return true;
        }
    }
    return false;
}

// Appends without xmlAddChild's merging of adjacent text nodes, which would
// free a node whose handle is still out.
void appendChild(xmlNodePtr parent, xmlNodePtr node) {
    // The node must already be unlinked and belong to the parent's document: its old neighbours
    // are not repaired here and its doc pointer is not changed. Both ends of the child list are
    // kept up, since an empty parent has neither a first nor a last child.
    node->parent = parent;
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last) {
        parent->last->next = node;
    } else {
        parent->children = node;
    }
    parent->last = node;
}

// Takes node out of its place and makes it part of parent's document.
bool moveNode(xmlNodePtr node, xmlNodePtr parent) {
    xmlUnlinkNode(node);
    // Between documents, relinking is not enough: the doc pointers of the whole subtree have to
    // change, and the library sorts out its namespace references along the way. When that fails,
    // the node has already left its old place.
    if (node->doc != parent->doc) {
        if (xmlDOMWrapAdoptNode(nullptr, node->doc, node, parent->doc, parent, 0) != 0) {
            return false;
        }
    }
    appendChild(parent, node);
    return true;
}

// Names go into the output as they are, unlike values, which are escaped; this check keeps markup
// and blanks out of a tag. The library returns 0 for a valid name, so "a:b" passes while "1a" and
// "a b" do not.
bool validName(const std::string& name) {
    return !name.empty() && xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

} // namespace

template <class... Args>
void XMLParser::log(int level, const char* format, Args... args) {
    brennLog(logger, level, "XMLParser", format, args...);
}

// The text a building operation stores for value: the value itself, or a
// parsable copy in replaced, with one line per call.
const std::string& XMLParser::parsableText(const std::string& value, std::string& replaced,
                                           const char* operation) {
    // The result refers to one of the two arguments, so both must outlive its use. Callers pass a
    // local string for replaced and keep it in the same scope.
    if (!ReplaceUnparsableXMLText(value, replaced)) {
        return value;
    }
    log(kLogWarning, "%s...value holds characters that XML cannot carry, replaced by U+FFFD",
        operation);
    return replaced;
}

XMLParser::XMLParser() { initLibrary(); }

// The cast from void* is unchecked: the pointer has to be an IUtilsLogger* and is used for as long
// as it stays set.
XMLParser::XMLParser(void* loggerObject) : logger(static_cast<IUtilsLogger*>(loggerObject)) {
    initLibrary();
}

XMLParser::~XMLParser() {
    // The order matters for the XPath context, which refers to the document and has to go back
    // before the document is freed. Freeing the scratch document also frees created nodes that
    // were not placed and nodes that were deleted.
    lists.clear();
    xmlcache::giveBackContext(static_cast<xmlXPathContextPtr>(xpathContext));
    if (scratch) {
        xmlFreeDoc(static_cast<xmlDocPtr>(scratch));
    }
    if (document) {
        xmlFreeDoc(static_cast<xmlDocPtr>(document));
    }
}

void XMLParser::setLogger(void* loggerObject) { logger = static_cast<IUtilsLogger*>(loggerObject); }

bool XMLParser::isInitialized() const { return document != nullptr; }

bool XMLParser::isInvalidAccess() { return notInitialized(); }

// True means the caller has to stop, which is why it reads as a negative. It also writes a debug
// line, so a plain question about the state should go to isInitialized.
bool XMLParser::notInitialized() {
    if (document) {
        return false;
    }
    log(kLogDebug, "XML Not initialized");
    return true;
}

void* XMLParser::scratchDocument() {
    // Made on first need, so a parser that only reads does not pay for it. On failure scratch
    // stays null and a later call tries again.
    if (!scratch) {
        xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        if (!doc) {
            return nullptr;
        }
        xmlNodePtr holder = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("holder"),
                                          nullptr);
        if (!holder) {
            xmlFreeDoc(doc);
            return nullptr;
        }
        // Created and parked nodes hang under this root element, since a document node itself is
        // meant to have a single root.
        xmlDocSetRootElement(doc, holder);
        scratch = doc;
    }
    return scratch;
}

// Keeps a node that left its tree alive, so that its handle stays valid.
void XMLParser::park(void* nodePtr) {
    auto* node = static_cast<xmlNodePtr>(nodePtr);
    auto* doc = static_cast<xmlDocPtr>(scratchDocument());
    if (!doc) {
        return;  // nothing can hold it; leaking beats freeing a node still referenced
    }
    // Parked nodes are released with the scratch document in the destructor, not before, so a
    // long-lived parser that deletes a lot keeps that memory.
    moveNode(node, xmlDocGetRootElement(doc));
}

void* XMLParser::newElement(const std::string& name, const std::string& value, void* docPtr) {
    // The new element has no parent yet, and the caller must append it or free it. It has to be
    // made for the document it will live in, because appendChild does not change the owner.
    if (!validName(name)) {
        return nullptr;
    }
    auto* doc = static_cast<xmlDocPtr>(docPtr);
    xmlNodePtr element =
        xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr);
    if (!element) {
        return nullptr;
    }
    // The value is not handed to xmlNewDocNode as content, because that argument is read for
    // entity references and an "&" in it would not stay a plain character. An empty value adds no
    // text node, so the element is written as "<name/>".
    if (!value.empty()) {
        // Raw text: the value is character data, escaped when written.
        xmlNodePtr text = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(value.data()),
                                           static_cast<int>(value.size()));
        if (!text) {
            xmlFreeNode(element);
            return nullptr;
        }
        appendChild(element, text);
    }
    return element;
}

bool XMLParser::initWithXMLString(const std::string& xml) {
    // Loading twice is refused, because nodes and lists handed out earlier point into the present
    // document. After a failed load the document is still null, so another attempt is allowed.
    if (document) {
        log(kLogWarning, "Error Description : XML is already initialized, tring to initilize again.");
        return false;
    }
    // Strings built during the parse can throw when memory runs out. parseBytes releases its
    // context and document while unwinding, so here it is enough to turn the exception into false.
    try {
        std::string error;
        bool doctype = false;
        // The text is UTF-8 whatever its declaration says.
        xmlDocPtr doc = parseBytes(xml.data(), xml.size(), "UTF-8",
                                   kParseOptions | XML_PARSE_IGNORE_ENC, error, doctype);
        if (!doc) {
            // A DOCTYPE is no accident of a sender: worth a warning.
            log(doctype ? kLogWarning : kLogDebug, "Error in initWithXMLString, error description - %s",
                error.c_str());
            return false;
        }
        document = doc;
        return true;
    } catch (const std::exception& exception) {
        log(kLogDebug, "Exception in initWithXMLString, error description - %s", exception.what());
        return false;
    }
}

bool XMLParser::initWithXMLPath(const std::string& path) {
    if (document) {
        log(kLogWarning, "Error Description : XML is already initialized, trying to initilize again.");
        return false;
    }
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is saved at once, as a later call may overwrite it.
    int readError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char chunk[65536];
        for (;;) {
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got > 0) {
                bytes.append(chunk, static_cast<size_t>(got));
            } else if (got == 0) {
                // A return of 0 is the end of the file. An interrupted read matches neither this
                // branch nor the next and simply goes round again.
                break;
            } else if (errno != EINTR) {
                readError = errno;
                break;
            }
        }
        ::close(fd);
    }
    // A read that fails halfway drops the bytes collected so far, so a cut-off file is not parsed
    // as if it were complete.
    if (readError != 0) {
        log(kLogWarning, "ERROR invalid xml file path. Could not read data from path %s", path.c_str());
        log(kLogWarning, "Error Description %s", std::system_category().message(readError).c_str());
        return false;
    }
    std::string error;
    bool doctype = false;
    // No encoding is named here, so the byte order mark or the declaration in the file decides,
    // whereas initWithXMLString overrides the declaration with UTF-8.
    xmlDocPtr doc = parseBytes(bytes.data(), bytes.size(), nullptr, kParseOptions, error, doctype);
    if (!doc) {
        log(kLogWarning, "Error in initWithXMLPath %s", path.c_str());
        log(kLogWarning, "Error Description %s", error.c_str());
        return false;
    }
    document = doc;
    return true;
}

// Runs an XPath query on the loaded document; callers check first that there is one and pass a
// non-null error. Null means the query failed, with the reason in error, while a query without
// matches gives an empty list.
XMLParser::NodeList* XMLParser::evaluate(const std::string& query, std::string* error) {
    auto list = std::make_unique<NodeList>();
    NodeList* result = list.get();
    // The parser owns the list before anything below can fail. The raw pointer stays good when
    // lists grows, because growing moves the owning pointers and not the NodeList objects.
    lists.push_back(std::move(list));

    if (!xpathContext) {
        // Taken at the first query and kept for later ones. That works because the document is set
        // once and then stays the same object.
        xpathContext = xmlcache::takeContext(static_cast<xmlDocPtr>(document));
    }
    auto* context = static_cast<xmlXPathContextPtr>(xpathContext);
    if (!context) {
        *error = "out of memory";
        return nullptr;
    }
    // Freed however this ends, an exception from an allocation below included.
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> value(nullptr, xmlXPathFreeObject);
    // Copied out of the capture, whose block ends early so that the previous error handler is back
    // before any logging.
    std::string description;
    bool failed = false;
    {
        ErrorCapture capture;
        value.reset(xmlcache::evaluate(query, context));
        failed = capture.failed || !value;
        description = capture.description;
    }
    // An expression such as "count(//a)" is valid but gives a number, which cannot become a list
    // of nodes.
    if (!failed && value->type != XPATH_NODESET) {
        failed = true;
        description = "the expression does not select nodes";
    }
    if (failed) {
        if (description.empty()) {
            description = context->lastError.message ? trimmed(context->lastError.message)
                                                     : "Invalid expression";
        }
        *error = description;
        return nullptr;
    }
    // The library may leave the set null when nothing matched. The node pointers are copied
    // because the result object is freed on return, while the nodes themselves stay in the
    // document.
    if (value->nodesetval) {
        for (int i = 0; i < value->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = value->nodesetval->nodeTab[i];
            // Namespace nodes are copies that die with the result object.
            if (node && node->type != XML_NAMESPACE_DECL) {
                result->nodes.push_back(node);
            }
        }
    }
    return result;
}

bool XMLParser::nodeExistsXQuery(const std::string& query) {
    if (notInitialized()) {
        log(kLogDebug, "Error in nodeExistsXQuery for query - %s", query.c_str());
        return false;
    }
    std::string error;
    NodeList* list = evaluate(query, &error);
    // A faulty query and one without matches both answer false, and the error text is not passed
    // on.
    if (!list || list->nodes.empty()) {
        log(kLogDebug, "Node count < 0 in nodeExistsXQuery for query - %s", query.c_str());
        return false;
    }
    return true;
}

bool XMLParser::stringValueForXQuery(const std::string& query, std::string& out) {
    if (notInitialized()) {
        log(kLogDebug, "Error in stringValueForXQuery for query - %s", query.c_str());
        return false;
    }
    std::string error;
    NodeList* list = evaluate(query, &error);
    if (!list || list->nodes.empty()) {
        log(kLogDebug, "Node count < 0 in stringValueForXQuery for query - %s", query.c_str());
        return false;
    }
    // Several matches are not an error: the first one in the result decides, with the text of its
    // descendants joined in. When no value is found, out keeps what it held.
    if (!nodeText(list->nodes.front(), out)) {
        log(kLogDebug, "Error is accessing property value in stringValueForXQuery for query - %s",
            query.c_str());
        return false;
    }
    return true;
}

ODNode XMLParser::getNodeForXQuery(const std::string& query) {
    if (notInitialized()) {
        log(kLogDebug, "Error in getNodeForXQuery for query - %s", query.c_str());
        return nullptr;
    }
    std::string error;
    NodeList* list = evaluate(query, &error);
    if (!list || list->nodes.empty()) {
        log(kLogDebug, "Node count < 0 in getNodeForXQuery for query - %s", query.c_str());
        return nullptr;
    }
    // The handle is the node in the tree and not a copy, so changes made through it show in the
    // document.
    return list->nodes.front();
}

ODNodeList XMLParser::getNodeListForXQuery(const std::string& query, int* count) {
    // Cleared before the checks, so each null result comes with a count of 0, be it a missing
    // document, a bad query or no match.
    if (count) {
        *count = 0;
    }
    if (notInitialized()) {
        log(kLogDebug, "Error in getNodeListForXQuery for query - %s", query.c_str());
        return nullptr;
    }
    std::string error;
    NodeList* list = evaluate(query, &error);
    if (!list) {
        log(kLogDebug, "Node Not found in getNodeListForXQuery for query - %s - err( %s )",
            query.c_str(), error.c_str());
        return nullptr;
    }
    if (list->nodes.empty()) {
        return nullptr;
    }
    if (count) {
        *count = static_cast<int>(list->nodes.size());
    }
    return list;
}

ODNode XMLParser::getNodeAtIndexFromNodeList(ODNodeList listHandle, int index) {
    if (notInitialized()) {
        log(kLogDebug, "Error in getNodeAtIndexFromNodeList");
        return nullptr;
    }
    // The cast is unchecked, so the handle must come from a list method of a parser that still
    // exists.
    auto* list = static_cast<NodeList*>(listHandle);
    if (!list) {
        log(kLogDebug, "Error in getNodeAtIndexFromNodeList, ODNodeList is NULL");
        return nullptr;
    }
    // Valid indexes run from 0 to size - 1; a list of three accepts 0, 1 and 2. The sign is tested
    // before the cast, which would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= list->nodes.size()) {
        log(kLogDebug, "Error in getNodeAtIndexFromNodeList, invalid index - %d ", index);
        return nullptr;
    }
    return list->nodes[static_cast<size_t>(index)];
}

bool XMLParser::getNodeValueAtIndexFromNodeList(ODNodeList listHandle, int index,
                                                std::string& out) {
    if (notInitialized()) {
        return false;
    }
    auto* list = static_cast<NodeList*>(listHandle);
    if (!list) {
        log(kLogDebug, "Error in getNodeValueAtIndexFromNodeList, ODNodeList is NULL");
        return false;
    }
    if (index < 0 || static_cast<size_t>(index) >= list->nodes.size()) {
        log(kLogDebug, "Error in getNodeValueAtIndexFromNodeList, invalid index - %d ", index);
        return false;
    }
    // The return value speaks for the index alone: a node that yields no text leaves out as it
    // was.
    nodeText(list->nodes[static_cast<size_t>(index)], out);
    return true;
}

bool XMLParser::stringValueListForXQuery(const std::string& query, std::vector<std::string>& out,
                                         int* count) {
    if (notInitialized()) {
        log(kLogDebug, "Error in stringValueListForXQuery - %s", query.c_str());
        return false;
    }
    std::string error;
    NodeList* list = evaluate(query, &error);
    if (!list) {
        log(kLogWarning, "stringValueListForXQuery - %s - err( %s )", query.c_str(), error.c_str());
        return false;
    }
    // Results are added behind what out already holds, and the count covers this call alone: with
    // two strings in out and three matches, out ends with five and count is 3. A query without
    // matches is a success with count 0.
    int appended = 0;
    for (size_t i = 0; i < list->nodes.size(); ++i) {
        std::string text;
        if (nodeText(list->nodes[i], text)) {
            out.push_back(text);
            ++appended;
        } else {
            log(kLogWarning, "stringValueListForXQuery - %s - NULL at %d", query.c_str(),
                static_cast<int>(i));
        }
    }
    if (count) {
        *count = appended;
    }
    return true;
}

bool XMLParser::setValueForXQuery(const std::string& query, const std::string& value) {
    if (!document) {
        log(kLogWarning, "setValueForXQuery...XMLParser not initialized");
        return false;
    }
    if (query.empty()) {
        log(kLogWarning, "setValueForXQuery...invalid arguments");
        return false;
    }
    // The first match is changed and further ones stay as they are.
    xmlNodePtr node = asNode(getNodeForXQuery(query));
    if (!node) {
        log(kLogWarning, "setValueForXQuery...no node for XQuery");
        return false;
    }
    std::string replaced;
    const std::string& content = parsableText(value, replaced, "setValueForXQuery");
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        // Old children are parked instead of freed because callers may still hold their handles.
        // Elements below the node go as well: setting "y" on "<a>x<b/></a>" leaves "<a>y</a>".
        while (node->children) {
            park(node->children);
        }
        // An empty value leaves the node without children instead of with an empty text node, as
        // newElement does.
        if (!content.empty()) {
            xmlNodePtr text = xmlNewDocTextLen(node->doc,
                                               reinterpret_cast<const xmlChar*>(content.data()),
                                               static_cast<int>(content.size()));
            if (!text) {
                return false;
            }
            appendChild(node, text);
        }
        return true;
    }
    // Text, comment, CDATA and processing-instruction nodes hold their content directly, and for
    // them the library stores it unparsed. For elements the same call would read entity
    // references, hence the separate branch above.
    xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(content.data()),
                         static_cast<int>(content.size()));
    return true;
}

bool XMLParser::getRootNode(ODNode& out) {
    if (!document) {
        log(kLogDebug, "Error in getRootNode");
        return false;
    }
    // True says that a document is loaded. If its root was taken out with deleteNode, out becomes
    // null.
    out = xmlDocGetRootElement(static_cast<xmlDocPtr>(document));
    return true;
}

ODNodeList XMLParser::getChildrenNodeList(ODNode nodeHandle, int* count) {
    if (!count) {
        return nullptr;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        *count = 0;
        return nullptr;
    }
    // Needs no loaded document, as the node alone leads to its children, so it also works on nodes
    // from createNodeWithNameAndValue. A childless node gives an empty list and not null, unlike
    // getNodeListForXQuery.
    auto list = std::make_unique<NodeList>();
    if (node->type != XML_NAMESPACE_DECL) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            // Comments are left out, but text nodes stay in and take an index of their own:
            // "<a>x<b/></a>" gives two entries, with b at index 1.
            if (child->type != XML_COMMENT_NODE) {
                list->nodes.push_back(child);
            }
        }
    }
    *count = static_cast<int>(list->nodes.size());
    // Stored in the parser so that the returned handle lives as long as the one from a query.
    lists.push_back(std::move(list));
    return lists.back().get();
}

bool XMLParser::getNodeTag(ODNode node, std::string& out) {
    if (notInitialized()) {
        return false;
    }
    if (!node) {
        log(kLogDebug, "Error in getNodeTag, node is null!");
        return false;
    }
    return nodeName(asNode(node), out);
}

std::map<std::string, std::string> XMLParser::getMapFromNode(ODNode nodeHandle) {
    std::map<std::string, std::string> entries;
    if (notInitialized()) {
        log(kLogDebug, "Error in getMapFromNode");
        return entries;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        log(kLogDebug, "getMapFromNode ... node is null");
        return entries;
    }
    if (node->type == XML_NAMESPACE_DECL) {
        return entries;
    }
    for (xmlNodePtr child = node->children; child; child = child->next) {
        std::string name, text;
        // The first child of a name wins: "<n><a>1</a><a>2</a><b>3</b></n>" gives a=1 and b=3.
        // Grandchildren get no entries, but their text is part of the child's value.
        if (child->type == XML_ELEMENT_NODE && nodeName(child, name) && !entries.count(name)) {
            nodeText(child, text);
            entries.emplace(name, text);
        }
    }
    return entries;
}

std::map<std::string, std::string> XMLParser::getMapOfNode(ODNode nodeHandle) {
    std::map<std::string, std::string> entries;
    if (notInitialized()) {
        log(kLogDebug, "Error in getMapOfNode");
        return entries;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        log(kLogDebug, "getMapOfNode ... node is null");
        return entries;
    }
    std::string name, text;
    // Holds one entry, for the node itself, where getMapFromNode lists its children. A text or
    // comment node has no usable name and gives an empty map.
    if (nodeName(node, name)) {
        nodeText(node, text);
        entries.emplace(name, text);
    }
    return entries;
}

std::map<std::string, std::string> XMLParser::getAttrsMapOfNode(ODNode nodeHandle) {
    std::map<std::string, std::string> entries;
    if (notInitialized()) {
        return entries;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        log(kLogDebug, "getAttrsMapOfNode ... node is null");
        return entries;
    }
    // The properties field belongs to element nodes; reading it from an attribute or a namespace
    // declaration would go past those smaller structures.
    if (node->type != XML_ELEMENT_NODE) {
        return entries;
    }
    // Namespace declarations such as xmlns are kept apart by libxml2 and do not appear here. The
    // casts below work because an xmlAttr starts with the same fields as an xmlNode.
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        std::string name, value;
        if (nodeName(reinterpret_cast<xmlNodePtr>(attribute), name)) {
            nodeText(reinterpret_cast<xmlNodePtr>(attribute), value);
            entries.emplace(name, value);
        }
    }
    return entries;
}

bool XMLParser::getXMLString(std::string& out) {
    if (!document) {
        log(kLogDebug, "Error in getXMLString");
        return false;
    }
    return dumpDocument(static_cast<xmlDocPtr>(document), out);
}

bool XMLParser::getXMLStringOfNode(ODNode node, std::string& out) {
    if (notInitialized()) {
        log(kLogDebug, "Error invalid access in getNodeXMLStringOfNode");
        return false;
    }
    if (!node || asNode(node)->type == XML_NAMESPACE_DECL) {
        log(kLogDebug, "Error in getXMLStringOfNode, node is null!");
        return false;
    }
    // Gives the node with its own tags and without indentation, while getXMLString indents the
    // whole document.
    return dumpNode(asNode(node), out);
}

bool XMLParser::getNodeXMLString(ODNode nodeHandle, std::string& out) {
    if (notInitialized()) {
        log(kLogDebug, "Error in getNodeXMLString");
        return false;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node || node->type == XML_NAMESPACE_DECL) {
        log(kLogDebug, "Error in getNodeXMLString, node is null");
        return false;
    }
    if (!node->children) {
        log(kLogDebug, "Error in getNodeXMLString, current node is null");
        return false;
    }
    // Writes the first child that is not a comment, not the node itself: "<a><!--c--><b>1</b></a>"
    // gives "<b>1</b>". With nothing but comments inside, the result is false and out is
    // unchanged.
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_COMMENT_NODE) {
            return dumpNode(child, out);
        }
    }
    return false;
}

bool XMLParser::getNodeFirstChildString(ODNode nodeHandle, std::string& out) {
    if (notInitialized()) {
        log(kLogDebug, "Error in getNodeFirstChildString");
        return false;
    }
    xmlNodePtr node = asNode(nodeHandle);
    if (!node || node->type == XML_NAMESPACE_DECL) {
        log(kLogDebug, "Error in getNodeFirstChildString, node is null!");
        return false;
    }
    if (!node->children) {
        log(kLogDebug, "Error in getNodeFirstChildString, curNode is null!");
        return false;
    }
    // Takes the very first child, comments included; for "<a><!--c--><b>1</b></a>" that is
    // "<!--c-->", where getNodeXMLString skips to b.
    return dumpNode(node->children, out);
}

bool XMLParser::writeXMLToFilePathInUTF8(const std::string& path) {
    std::string text;
    // The text is complete in memory before the file is touched, so a failed dump leaves an
    // existing file alone.
    if (path.empty() || !document || !dumpDocument(static_cast<xmlDocPtr>(document), text)) {
        return false;
    }
    // A complete new file replaces the old one, or nothing changes.
    return k3platform::replaceFileWithContent(path, text);
}

bool XMLParser::createNodeWithNameAndValue(const std::string& name, const std::string& value,
                                           ODNode& out) {
    std::string replaced;
    const std::string& text = parsableText(value, replaced, "createNodeWithNameAndValue");
    // The element belongs to the scratch document at first, so the destructor frees it if it is
    // not used. addChildToNode with two handles later moves it into a tree.
    auto* doc = static_cast<xmlDocPtr>(scratchDocument());
    xmlNodePtr element = doc ? static_cast<xmlNodePtr>(newElement(name, text, doc)) : nullptr;
    if (!element) {
        log(kLogDebug, "Error in createNodeWithNameAndValue, element not created for name - %s",
            name.c_str());
        return false;
    }
    // Held by the scratch document until it is moved into a tree.
    appendChild(xmlDocGetRootElement(doc), element);
    out = element;
    return true;
}

bool XMLParser::addChildToNode(const std::string& name, const std::string& value, ODNode parent) {
    ODNode unused = nullptr;
    return addChildToNode(name, value, parent, unused);
}

bool XMLParser::addChildToNode(const std::string& name, const std::string& value,
                               ODNode parentHandle, ODNode& out) {
    xmlNodePtr parent = asNode(parentHandle);
    if (!parent || parent->type != XML_ELEMENT_NODE) {
        log(kLogDebug, "Error in createNodeWithNameAndValue, node is null!");
        return false;
    }
    std::string replaced;
    const std::string& text = parsableText(value, replaced, "addChildToNode");
    // Made for the parent's own document, so the parent may sit in the loaded tree or still in the
    // scratch document. A subtree can thus be built completely before it is attached.
    auto* element = static_cast<xmlNodePtr>(newElement(name, text, parent->doc));
    if (!element) {
        log(kLogDebug, "Error in createNodeWithNameAndValue, element not created for name - %s",
            name.c_str());
        log(kLogDebug, "createNodeWithNameAndValue fails inside addChildToNode!");
        return false;
    }
    appendChild(parent, element);
    out = element;
    return true;
}

bool XMLParser::addChildToNode(ODNode nodeHandle, ODNode parentHandle) {
    xmlNodePtr node = asNode(nodeHandle);
    xmlNodePtr parent = asNode(parentHandle);
    if (!node || !parent) {
        log(kLogDebug, "Error in addChildToNode, newNode or node is null!");
        return false;
    }
    // Attributes, namespace declarations and documents cannot stand in a child list. The ancestor
    // test refuses, for example, moving a below b when b is already inside a.
    if (parent->type != XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE ||
        node->type == XML_NAMESPACE_DECL || node->type == XML_DOCUMENT_NODE ||
        isAncestorOrSelf(node, parent)) {
        log(kLogDebug, "Error in addChildToNode, node cannot be placed there!");
        return false;
    }
    // This moves the node and does not copy it: it leaves its old place and becomes the parent's
    // last child, with its handle unchanged.
    return moveNode(node, parent);
}

bool XMLParser::addAttributeToNode(ODNode nodeHandle, const std::string& name,
                                   const std::string& value) {
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        log(kLogDebug, "Error in addAttributeToNode, node is null!");
        return false;
    }
    // The name is checked for the same reason as an element's: it is written without escaping.
    if (node->type != XML_ELEMENT_NODE || !validName(name)) {
        log(kLogDebug, "Error in addAttributeToNode, invalid attribute - %s", name.c_str());
        return false;
    }
    const auto* attributeName = reinterpret_cast<const xmlChar*>(name.c_str());
    if (xmlHasProp(node, attributeName)) {
        return true;  // an attribute already there is kept
    }
    // After the replacement no NUL is left to cut the value short.
    std::string replaced;
    const std::string& text = parsableText(value, replaced, "addAttributeToNode");
    // xmlNewProp takes the value as plain text, so "a & b" is stored as it is and escaped when the
    // tree is written.
    return xmlNewProp(node, attributeName, reinterpret_cast<const xmlChar*>(text.c_str())) != nullptr;
}

bool XMLParser::addMapToNode(ODNode parent, const std::map<std::string, std::string>& entries) {
    bool result = false;
    // A std::map is sorted, so the children appear in key order and not in the order of insertion.
    // An empty map adds nothing and gives false.
    for (const auto& [key, value] : entries) {
        result = addChildToNode(key, value, parent);
    }
    return result;
}

bool XMLParser::deleteNode(ODNode nodeHandle) {
    xmlNodePtr node = asNode(nodeHandle);
    if (!node) {
        log(kLogDebug, "Error in deleteNode, node is null!");
        return false;
    }
    // Attributes hang in their own list beside the children, and parking would append them as a
    // child of the holder element, which the tree does not allow.
    if (node->type == XML_NAMESPACE_DECL || node->type == XML_DOCUMENT_NODE ||
        node->type == XML_ATTRIBUTE_NODE) {
        log(kLogDebug, "Error in deleteNode, node is not part of a tree!");
        return false;
    }
    // The node leaves the document, so queries no longer find it, but it is not freed. Its handle
    // and those of its descendants stay valid, and addChildToNode can put it back.
    park(node);
    return true;
}

} // namespace BrennUtils
