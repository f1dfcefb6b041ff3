#include "converters/Reporter.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "converters/HostHooks.h"
#include "converters/ShownText.h"

namespace oxu {

namespace {

void send(Reporter::Channel channel, bool isError, const char* format, va_list args) {
  char text[kHookMessageMax + 1];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string shown = printable_text(text);
  if (isError) {
    // What the console channel says is printed here, unless the hook's echo prints it.
    if (channel == Reporter::Channel::Console && !EchoErrors::active()) std::fputs(shown.c_str(), stdout);
    GMS_DoError(shown.c_str());
  } else {
    // A status line about the model reaches the status hook on either channel.
    if (channel == Reporter::Channel::Console) std::fputs(shown.c_str(), stdout);
    GMS_DoStatus(shown.c_str());
  }
}

}  // namespace

void Reporter::error(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  send(channel_, true, format, args);
  va_end(args);
}

void Reporter::status(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  send(channel_, false, format, args);
  va_end(args);
}

const Reporter& Reporter::console() {
  static const Reporter r(Channel::Console);
  return r;
}

const Reporter& Reporter::hooks() {
  static const Reporter r(Channel::Hooks);
  return r;
}

}  // namespace oxu
