/*
 * Carries converter messages to the host. Formatted reports are cut to length and passed through
 * printable_text, then take the same exported functions a host can call directly, which either
 * append to the calling thread's held list or go on to the hook. The hooks are shared by the whole
 * process without a lock, while holding, counting and echoing are per thread. Each guard saves the
 * previous thread state and restores it, so guards must end in reverse order of creation.
 */
#include "converters/HostHooks.h"
#include "converters/ShownText.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

GMS_PromptFunc g_prompt = nullptr;
GMS_MessageFunc g_error = nullptr;
GMS_MessageFunc g_status = nullptr;
GMS_StartProgressFunc g_start_progress = nullptr;
GMS_ProgressFunc g_progress = nullptr;
thread_local HeldMessages* t_held = nullptr;  // this thread's messages held back, while held
thread_local CountErrors* t_errors = nullptr;  // this thread's count of errors, while counted
thread_local bool t_echo = false;              // this thread's errors are printed too

void deliver(bool isError, const char* format, va_list args) {
  char text[kHookMessageMax + 1];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string shown = oxu::printable_text(text);
  if (isError) {
    GMS_DoError(shown.c_str());
  } else {
    GMS_DoStatus(shown.c_str());
  }
}

}  // namespace

extern "C" {

void GMS_SetPromptFunc(GMS_PromptFunc func) { g_prompt = func; }
double GMS_PromptValue(const char* text) { return g_prompt != nullptr ? g_prompt(text) : 0.0; }

void GMS_SetErrorFunc(GMS_MessageFunc func) { g_error = func; }
void GMS_DoError(const char* message) {
  // Held errors return before being counted or printed; both happen when say() sends them through
  // here again, on the thread that calls it.
  if (t_held != nullptr) {
    t_held->messages.emplace_back(true, message);
    return;
  }
  if (t_errors != nullptr) ++t_errors->count_;
  if (t_echo) std::fputs(message, stdout);
  if (g_error != nullptr) g_error(message);
}

void GMS_SetStatusFunc(GMS_MessageFunc func) { g_status = func; }
void GMS_DoStatus(const char* message) {
  if (t_held != nullptr) {
    t_held->messages.emplace_back(false, message);
    return;
  }
  if (g_status != nullptr) g_status(message);
}

void GMS_SetStartProgressFunc(GMS_StartProgressFunc func) { g_start_progress = func; }
void GMS_StartProgress(int start, int total) {
  if (g_start_progress != nullptr) g_start_progress(start, total);
}

void GMS_SetProgressFunc(GMS_ProgressFunc func) { g_progress = func; }
void GMS_SetProgress(int current) {
  if (g_progress != nullptr) g_progress(current);
}

}  // extern "C"

void report_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  deliver(true, format, args);
  va_end(args);
}

void report_status(const char* format, ...) {
  va_list args;
  va_start(args, format);
  deliver(false, format, args);
  va_end(args);
}

// The guard that fills this list must be gone first, or each message would be appended to the
// vector being walked. Under another guard the messages move to its list.
void HeldMessages::say() {
  for (const auto& [isError, text] : messages) {
    if (isError) {
      GMS_DoError(text.c_str());
    } else {
      GMS_DoStatus(text.c_str());
    }
  }
  messages.clear();
}

HoldMessages::HoldMessages(HeldMessages& held) : previous_(t_held) { t_held = &held; }
HoldMessages::~HoldMessages() { t_held = previous_; }

CountErrors::CountErrors() : previous_(t_errors) { t_errors = this; }
CountErrors::~CountErrors() {
  t_errors = previous_;
  if (previous_ != nullptr) previous_->count_ += count_;
}

// Inner counts reach the outer counter only on destruction, so the chain is summed: 2 outside and
// 1 inside give 3.
int CountErrors::so_far() {
  int total = 0;
  for (const CountErrors* c = t_errors; c != nullptr; c = c->previous_) total += c->count_;
  return total;
}

EchoErrors::EchoErrors() : previous_(t_echo) { t_echo = true; }
EchoErrors::~EchoErrors() { t_echo = previous_; }
bool EchoErrors::active() { return t_echo; }
