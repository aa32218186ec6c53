// A stand-in for the host's side of the callback table: it records every
// struct the module sends (deep copies) and every log line, and answers sends
// from a script. One per test; the C callbacks reach it through a global.
#pragma once

#include "core/MessageObject.h"
#include "core/MessageStruct.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct LoggedLine {
    int level;
    std::string module, category, reserved1, reserved2, format, text;
};

class FakeHost {
public:
    FakeHost() { current() = this; }
    ~FakeHost() { current() = nullptr; }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The reply of a send: null for none. A reply is a heap block the host releases.
    std::function<const char*(const MessageObject&)> reply = [](const MessageObject&) {
        return nullptr;
    };
    bool storeRelease = true;
    // Called for each log line before it is recorded (may block or throw).
    std::function<void(const LoggedLine&)> onLog;

    std::vector<MessageObject> sent;
    std::vector<LoggedLine> lines;
    int releases = 0;

    InitializationStructure table() {
        return {reinterpret_cast<void*>(0x10), &FakeHost::send, &FakeHost::log,
                reinterpret_cast<void*>(0x30), reinterpret_cast<void*>(0x40)};
    }

    static char* heapCopy(const std::string& text) {
        char* block = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(block, text.c_str(), text.size() + 1);
        return block;
    }

    std::vector<std::string> linesOf(const std::string& category) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.category == category) {
                out.push_back(std::to_string(line.level) + " " + line.text);
            }
        }
        return out;
    }

    static FakeHost*& current() {
        static FakeHost* host = nullptr;
        return host;
    }

    std::mutex mutex;

private:
    static bool release(const void* reply) {
        if (!reply) {
            return false;
        }
        ++current()->releases;
        // Scribble first: a caller that reads the reply after releasing it sees garbage.
        std::memset(const_cast<void*>(reply), 'X', std::strlen(static_cast<const char*>(reply)));
        std::free(const_cast<void*>(reply));
        return true;
    }

    static const char* send(const MessageStruct* message, FreeReplyFn* releasePlace) {
        FakeHost* host = current();
        MessageObject record(*message);
        {
            std::lock_guard lock(host->mutex);
            host->sent.push_back(record);
        }
        if (host->storeRelease) {
            *releasePlace = &FakeHost::release;
        }
        return host->reply(record);
    }

    static void log(int level, const char* module, const char* category, const char* reserved1,
                    const char* reserved2, const char* format, ...) {
        char text[2048];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        FakeHost* host = current();
        if (!host) {
            return;
        }
        LoggedLine line{level, module, category, reserved1, reserved2, format, text};
        if (host->onLog) {
            host->onLog(line);
        }
        std::lock_guard lock(host->mutex);
        host->lines.push_back(line);
    }
};
