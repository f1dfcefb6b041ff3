// Reporter: where a shared reader sends its messages. The model converter classes print them on
// standard output; the project conversion library hands them to the host's error and status
// hooks. Readers used by both take a Reporter and stay unaware of the channel.
#pragma once

namespace oxu {

class Reporter {
 public:
  enum class Channel { Console, Hooks };

  constexpr explicit Reporter(Channel channel) : channel_(channel) {}

  // Problems: the error hook, and on the console channel standard output too (once, also while
  // EchoErrors prints what reaches the hook).
  void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Status lines about the model: the status hook, and on the console channel standard output
  // too. (Progress and trace lines are printed, not reported.)
  void status(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  Channel channel() const { return channel_; }

  static const Reporter& console();
  static const Reporter& hooks();

 private:
  Channel channel_;
};

}  // namespace oxu
