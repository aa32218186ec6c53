// What XMLParser keeps between documents, per thread: a parser context, XPath
// evaluation contexts ready for reuse and the compiled form of recent queries.
//
// A fresh parser context allocates a dozen tables, a fresh XPath context
// registers every XPath function in a new hash table, and compiling a query
// costs more than evaluating it, so all three are kept. All are per thread:
// evaluating a compiled expression writes into it (the library caches function
// lookups in it), so one is never shared between threads. A context is only
// ever used by the one parser or parse that holds it.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

namespace BrennUtils::xmlcache {

// A parser context for xmlCtxtRead* with these options (the library keeps
// options it was once given): this thread's, else a new one.
xmlParserCtxtPtr takeParserContext(int options);

// Keeps context for the next parse with the same options on this thread, or
// frees it; a context whose parse failed is always freed. Null is ignored.
// Never allocates: it runs on clean-up paths.
void giveBackParserContext(xmlParserCtxtPtr context, int options, bool parsed) noexcept;

// An XPath context pointed at doc: one this thread handed back earlier, else a new one.
xmlXPathContextPtr takeContext(xmlDocPtr doc);

// Detaches context from its document and keeps it for this thread (a few at
// most) or frees it. Null is ignored. Never allocates: a parser's destructor calls it.
void giveBackContext(xmlXPathContextPtr context) noexcept;

// Evaluates query in context with the document node as context node, as a
// fresh context would; the query is compiled once per thread (the most recent
// ones are kept). Null when it does not compile or evaluate: the library has
// reported why, to the error handler and in context->lastError.
xmlXPathObjectPtr evaluate(const std::string& query, xmlXPathContextPtr context);

} // namespace BrennUtils::xmlcache
