// Stands between the module and the host stand-in's callback table (words 1
// and 2): lets a test act inside the host's send on the sending thread (stall
// it, answer it itself, call finalize from it) and records every call of the
// host's send and log functions that the module makes after a mark, with the
// calling thread. One spy at a time; make it before the harness starts the
// module (HarnessOptions::start = false), since initialize copies the table.
//
//     k3test::HostHarness h(options);            // start = false
//     k3test::HostCallbackSpy spy(h);
//     spy.onSend([](const MessageStruct& m) -> const char* { ...; return nullptr; });
//     ASSERT_TRUE(h.start());
//     ...; h.host().module().finalize(); spy.mark();
//     EXPECT_EQ(spy.callsAfterMark(), std::vector<std::string>{});
#pragma once

#include "support/HostHarness.h"

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace k3test {

class HostCallbackSpy {
public:
    // Runs on the sending thread before the host sees the record; a non-null
    // answer (with its release function in *release, or null) is the reply and
    // the host never sees the record.
    using SendHook = std::function<const char*(const MessageStruct& message, FreeReplyFn* release)>;

    explicit HostCallbackSpy(HostHarness& harness) {
        InitializationStructure* table = harness.host().callbacks();
        m_hostSend = table->sendMessage;
        m_hostLog = table->logMessage;
        table->sendMessage = &send;
        table->logMessage = &log;
        s_current.store(this);
    }
    ~HostCallbackSpy() { s_current.store(nullptr); }
    HostCallbackSpy(const HostCallbackSpy&) = delete;
    HostCallbackSpy& operator=(const HostCallbackSpy&) = delete;

    void onSend(SendHook hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    // Calls from here on are recorded.
    void mark() { m_marked.store(true); }
    // "send NAME" and "log TEXT" for each call since the mark.
    std::vector<std::string> callsAfterMark() const { return callsAfterMark([](pthread_t) { return true; }); }
    std::vector<std::string> callsAfterMarkOn(pthread_t thread) const {
        return callsAfterMark([thread](pthread_t t) { return pthread_equal(t, thread) != 0; });
    }

private:
    struct Call {
        pthread_t thread;
        std::string what;
    };

    std::vector<std::string> callsAfterMark(const std::function<bool(pthread_t)>& on) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const Call& call : m_calls)
            if (on(call.thread)) out.push_back(call.what);
        return out;
    }

    void note(const std::string& what) {
        if (!m_marked.load()) return;
        std::lock_guard lock(m_mutex);
        m_calls.push_back({pthread_self(), what});
    }

    static const char* send(const MessageStruct* message, FreeReplyFn* release) {
        HostCallbackSpy* spy = s_current.load();
        if (!spy) return nullptr;
        spy->note(std::string("send ") + (message && message->message ? message->message : ""));
        SendHook hook;
        {
            std::lock_guard lock(spy->m_mutex);
            hook = spy->m_hook;
        }
        if (hook && message) {
            if (const char* reply = hook(*message, release)) return reply;
        }
        return spy->m_hostSend(message, release);
    }

    static void log(int level, const char* module, const char* category, const char* reserved1,
                    const char* reserved2, const char* format, ...) {
        HostCallbackSpy* spy = s_current.load();
        if (!spy) return;
        char text[2048] = "";
        if (format) {
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(text, sizeof text, format, arguments);
            va_end(arguments);
        }
        spy->note(std::string("log ") + text);
        spy->m_hostLog(level, module, category, reserved1, reserved2, "%s", text);
    }

    static inline std::atomic<HostCallbackSpy*> s_current{nullptr};
    SendMessageFn m_hostSend = nullptr;
    LogMessageFn m_hostLog = nullptr;
    mutable std::mutex m_mutex;
    SendHook m_hook;
    std::atomic<bool> m_marked{false};
    std::vector<Call> m_calls;
};

} // namespace k3test
