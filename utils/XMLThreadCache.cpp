#include "utils/XMLThreadCache.h"

#include <libxml/xmlerror.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace BrennUtils::xmlcache {

namespace {

constexpr size_t kSpareContexts = 4;
// The parser context's dictionary keeps every name it has met; past this many
// the context is dropped rather than grown further.
constexpr int kParserDictionaryLimit = 4096;
// Enough for every fixed query text of the module; texts built from payloads
// come and go with the least recently used.
constexpr size_t kCompiledQueries = 64;

struct Compiled {
    xmlXPathCompExprPtr expression = nullptr;
    unsigned long lastUse = 0;
};

struct ThreadState {
    xmlParserCtxtPtr parser = nullptr;
    int parserOptions = 0;
    std::vector<xmlXPathContextPtr> spareContexts;
    std::unordered_map<std::string, Compiled> queries;
    unsigned long clock = 0;

    // Room for every spare context from the start: handing one back, which
    // a parser's destructor does, never allocates.
    ThreadState() { spareContexts.reserve(kSpareContexts); }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
    ~ThreadState() {
        if (parser) xmlFreeParserCtxt(parser);
        for (xmlXPathContextPtr context : spareContexts) xmlXPathFreeContext(context);
        for (auto& entry : queries) xmlXPathFreeCompExpr(entry.second.expression);
    }

    void evictLeastRecentlyUsed() {
        auto oldest = queries.begin();
        for (auto entry = queries.begin(); entry != queries.end(); ++entry) {
            if (entry->second.lastUse < oldest->second.lastUse) oldest = entry;
        }
        xmlXPathFreeCompExpr(oldest->second.expression);
        queries.erase(oldest);
    }
};

// A parser may be destroyed by another thread-local object's destructor after
// this thread's state is gone; it then works without the state.
thread_local bool t_stateEnded = false;

struct StateOwner {
    ThreadState* state = nullptr;
    ~StateOwner() {
        delete state;
        state = nullptr;
        t_stateEnded = true;
    }
};
thread_local StateOwner t_owner;

ThreadState* threadState() {
    if (t_stateEnded) return nullptr;
    if (!t_owner.state) t_owner.state = new ThreadState;
    return t_owner.state;
}

// This thread's state when it has one; never allocates.
ThreadState* existingThreadState() { return t_stateEnded ? nullptr : t_owner.state; }

// What a new context starts with, so that one evaluation cannot leak into the next.
void resetForEvaluation(xmlXPathContextPtr context) {
    context->node = nullptr;
    context->contextSize = -1;
    context->proximityPosition = -1;
    context->namespaces = nullptr;
    context->nsNr = 0;
    context->opCount = 0;
    context->depth = 0;
    xmlResetError(&context->lastError);
}

} // namespace

xmlParserCtxtPtr takeParserContext(int options) {
    ThreadState* state = threadState();
    if (state && state->parser && state->parserOptions == options) {
        xmlParserCtxtPtr context = state->parser;
        state->parser = nullptr;
        return context;  // xmlCtxtRead* resets it before parsing
    }
    return xmlNewParserCtxt();
}

void giveBackParserContext(xmlParserCtxtPtr context, int options, bool parsed) noexcept {
    if (!context) return;
    ThreadState* state = existingThreadState();
    if (!parsed || !state || (context->dict && xmlDictSize(context->dict) > kParserDictionaryLimit)) {
        xmlFreeParserCtxt(context);
        return;
    }
    if (state->parser) xmlFreeParserCtxt(state->parser);
    state->parser = context;
    state->parserOptions = options;
}

xmlXPathContextPtr takeContext(xmlDocPtr doc) {
    ThreadState* state = threadState();
    if (state && !state->spareContexts.empty()) {
        xmlXPathContextPtr context = state->spareContexts.back();
        state->spareContexts.pop_back();
        context->doc = doc;
        return context;
    }
    return xmlXPathNewContext(doc);
}

void giveBackContext(xmlXPathContextPtr context) noexcept {
    if (!context) return;
    context->doc = nullptr;
    resetForEvaluation(context);
    ThreadState* state = existingThreadState();
    if (state && state->spareContexts.size() < kSpareContexts) {
        state->spareContexts.push_back(context);
        return;
    }
    xmlXPathFreeContext(context);
}

xmlXPathObjectPtr evaluate(const std::string& query, xmlXPathContextPtr context) {
    resetForEvaluation(context);
    const auto* text = reinterpret_cast<const xmlChar*>(query.c_str());
    ThreadState* state = threadState();
    if (!state) {
        xmlXPathCompExprPtr expression = xmlXPathCtxtCompile(context, text);
        if (!expression) return nullptr;
        xmlXPathObjectPtr value = xmlXPathCompiledEval(expression, context);
        xmlXPathFreeCompExpr(expression);
        return value;
    }
    auto found = state->queries.find(query);
    if (found == state->queries.end()) {
        xmlXPathCompExprPtr expression = xmlXPathCtxtCompile(context, text);
        if (!expression) return nullptr;  // not kept: the failure is reported each time
        // Freed should keeping it fail for want of memory.
        std::unique_ptr<xmlXPathCompExpr, void (*)(xmlXPathCompExprPtr)> held(expression, xmlXPathFreeCompExpr);
        if (state->queries.size() >= kCompiledQueries) state->evictLeastRecentlyUsed();
        found = state->queries.emplace(query, Compiled{expression, 0}).first;
        held.release();
    }
    found->second.lastUse = ++state->clock;
    return xmlXPathCompiledEval(found->second.expression, context);
}

} // namespace BrennUtils::xmlcache
