// Host hooks: the five process-wide callbacks through which a host program hears from the
// converters (a numeric prompt, errors, status lines, the start of a progress run and its
// progress), the exported C functions that install and fire them, and the two printf-style
// formatters every converter reports through.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern "C" {
typedef double (*GMS_PromptFunc)(const char* text);
typedef void (*GMS_MessageFunc)(const char* message);
typedef void (*GMS_StartProgressFunc)(int start, int total);
typedef void (*GMS_ProgressFunc)(int current);

void GMS_SetPromptFunc(GMS_PromptFunc func);
// The prompt hook's answer, or 0.0 when no prompt hook is installed.
double GMS_PromptValue(const char* text);
void GMS_SetErrorFunc(GMS_MessageFunc func);
// Hands the text unchanged (not formatted) to the error hook, when one is installed.
void GMS_DoError(const char* message);
void GMS_SetStatusFunc(GMS_MessageFunc func);
void GMS_DoStatus(const char* message);
void GMS_SetStartProgressFunc(GMS_StartProgressFunc func);
void GMS_StartProgress(int start, int total);
void GMS_SetProgressFunc(GMS_ProgressFunc func);
void GMS_SetProgress(int current);
}

// Longest message a hook receives; longer texts are cut.
constexpr int kHookMessageMax = 8191;

// Formats printf-style into at most kHookMessageMax characters and hands the text to the error
// (status) hook; without a hook the text is dropped.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_status(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Messages held back from the error and status hooks, in their order.
struct HeldMessages {
  std::vector<std::pair<bool, std::string>> messages;  // true: an error
  // Hands them to the hooks in their order (on the calling thread) and forgets them.
  void say();
};

// While it lives, what the calling thread sends to the error and status hooks is kept in `held`
// instead: work run ahead on a thread of its own (the next time step's reads while this step is
// written, say) is heard when the caller comes to it, in the order it would have been.
class HoldMessages {
 public:
  explicit HoldMessages(HeldMessages& held);
  ~HoldMessages();
  HoldMessages(const HoldMessages&) = delete;
  HoldMessages& operator=(const HoldMessages&) = delete;

 private:
  HeldMessages* previous_;
};

// While it lives, counts the messages the calling thread hands to the error hook (those held
// back when they are said), whether or not a hook is installed: a conversion tells from it
// whether it reported a failure. Counters nest; an inner one's count is added to the outer one's
// when it goes.
class CountErrors {
 public:
  CountErrors();
  ~CountErrors();
  CountErrors(const CountErrors&) = delete;
  CountErrors& operator=(const CountErrors&) = delete;

  int count() const { return count_; }
  // The errors every counter living on the calling thread has counted so far (0 when none
  // lives): what the outermost one will count when it goes, up to now.
  static int so_far();

 private:
  friend void GMS_DoError(const char* message);
  CountErrors* previous_;
  int count_ = 0;
};

// While it lives, every error the calling thread hands to the error hook is also printed on
// standard output, hook or no hook: the model converter classes report on standard output, and
// their readers shared with the project conversion library report through the error hook.
class EchoErrors {
 public:
  EchoErrors();
  ~EchoErrors();
  EchoErrors(const EchoErrors&) = delete;
  EchoErrors& operator=(const EchoErrors&) = delete;

  // True while one lives on the calling thread.
  static bool active();

 private:
  bool previous_;
};
