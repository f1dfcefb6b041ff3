#include "converters/HostHooks.h"
#include "converters/PrintableText.h"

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
  const std::string shown = printable_text(text);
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

std::string printable_text(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  auto escape = [&](unsigned char b) {
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7f)) {
      shown += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence stays as it is; any other byte is escaped.
    std::size_t n = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) n = 0;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) n = 0;
    if (n == 0) {
      escape(b);
      ++i;
      continue;
    }
    shown.append(text.substr(i, n));
    i += n;
  }
  return shown;
}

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

int CountErrors::so_far() {
  int total = 0;
  for (const CountErrors* c = t_errors; c != nullptr; c = c->previous_) total += c->count_;
  return total;
}

EchoErrors::EchoErrors() : previous_(t_echo) { t_echo = true; }
EchoErrors::~EchoErrors() { t_echo = previous_; }
bool EchoErrors::active() { return t_echo; }
