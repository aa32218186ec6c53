#include "utils/HostCallGate.h"

#include <atomic>

namespace BrennUtils::HostCallGate {
namespace {
std::atomic<const void*> g_openLife{nullptr};
thread_local const void* t_life = nullptr;
} // namespace

void open(const void* life) { g_openLife.store(life); }

void close() { g_openLife.store(nullptr); }

bool allowed() { return !t_life || t_life == g_openLife.load(); }

Binding::Binding(const void* life) : m_previous(t_life) { t_life = life; }

Binding::~Binding() { t_life = m_previous; }

} // namespace BrennUtils::HostCallGate
