/*
 * Exercises the callbacks through which a host receives errors, statuses, progress and prompts,
 * and the two reporter channels that feed them. Messages enter either ready-made through the
 * GMS_Do calls or as printf-style formats through the report functions and the reporter, and
 * HookCapture gathers what arrives at the hooks. Installed hooks outlive the call that sets them,
 * so a test that installs its own sets them back to null before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "converters/HookCapture.h"
#include "converters/HostHooks.h"
#include "converters/Reporter.h"

namespace {

// None of the tests sends -1, so a hook that was not called shows up as a wrong value.
int g_start = -1, g_total = -1, g_current = -1;

TEST(HostHooks, NothingInstalledDropsMessagesAndPromptGivesZero) {
  EXPECT_EQ(GMS_PromptValue("x"), 0.0);
  GMS_DoError("dropped");
  GMS_DoStatus("dropped");
  GMS_StartProgress(0, 10);
  GMS_SetProgress(3);
  report_error("%s", "dropped");
  report_status("%d", 1);
}

TEST(HostHooks, PromptForwardsTextAndAnswer) {
  // Other text answers -1, which differs both from the expected 0.25 and from the 0 given when no
  // hook is installed.
  GMS_SetPromptFunc([](const char* text) { return std::string(text) == "porosity?" ? 0.25 : -1.0; });
  EXPECT_EQ(GMS_PromptValue("porosity?"), 0.25);
  GMS_SetPromptFunc(nullptr);
  EXPECT_EQ(GMS_PromptValue("porosity?"), 0.0);
}

TEST(HostHooks, ReportErrorCutsLongMessagesTo8191Characters) {
  HookCapture capture;
  const std::string long_text(9000, 'a');
  report_error("%s", long_text.c_str());
  ASSERT_EQ(HookCapture::errors().size(), 1u);
  EXPECT_EQ(HookCapture::errors()[0], std::string(8191, 'a'));
  report_status("step %d of %d\n", 2, 5);
  ASSERT_EQ(HookCapture::statuses().size(), 1u);
  EXPECT_EQ(HookCapture::statuses()[0], "step 2 of 5\n");
}

TEST(HostHooks, DoErrorPassesTextUnformattedAndNullUninstalls) {
  HookCapture capture;
  // The percent signs have no arguments behind them: text used as a format here would read values
  // that were not passed.
  GMS_DoError("100%s done %d");
  GMS_DoStatus("50% ready");
  ASSERT_EQ(HookCapture::errors().size(), 1u);
  EXPECT_EQ(HookCapture::errors()[0], "100%s done %d");
  EXPECT_EQ(HookCapture::statuses().at(0), "50% ready");
  // The capture object is still alive, so the count staying at 1 shows that both routes stop at
  // the removed hook.
  GMS_SetErrorFunc(nullptr);
  report_error("later");
  GMS_DoError("later");
  EXPECT_EQ(HookCapture::errors().size(), 1u);
}

// Messages held on a thread of their own reach the hooks only when said, in their order and
// unchanged, errors and statuses mixed; other threads' messages pass meanwhile. Holds nest.
TEST(HostHooks, HeldMessagesAreSaidLaterInTheirOrder) {
  HookCapture capture;
  HeldMessages held, inner;
  std::thread ahead([&] {
    HoldMessages hold(held);
    report_status("step %d\n", 2);
    oxu::Reporter::hooks().error("no heads at %d%%\n", 2);
    {
      // The inner hold takes over this thread's messages until its scope ends; "100% read" then
      // goes to the outer one again, ahead of "inner" in the final order because held is said
      // first.
      HoldMessages again(inner);
      GMS_DoError("inner");
    }
    GMS_DoStatus("100% read");
  });
  // Joining first means both holds are completely filled before this thread reads them.
  ahead.join();
  report_status("step 1\n");
  EXPECT_EQ(HookCapture::all(), (std::vector<std::string>{"step 1\n"}));
  held.say();
  inner.say();
  EXPECT_EQ(HookCapture::all(),
            (std::vector<std::string>{"step 1\n", "step 2\n", "no heads at 2%\n", "100% read", "inner"}));
  EXPECT_EQ(HookCapture::errors(), (std::vector<std::string>{"no heads at 2%\n", "inner"}));
  EXPECT_TRUE(held.messages.empty());
  held.say();  // said once
  EXPECT_EQ(HookCapture::all().size(), 5u);
}

TEST(HostHooks, ProgressHooksReceiveTheirArguments) {
  GMS_SetStartProgressFunc([](int start, int total) { g_start = start, g_total = total; });
  GMS_SetProgressFunc([](int current) { g_current = current; });
  GMS_StartProgress(5, 10);
  GMS_SetProgress(7);
  EXPECT_EQ(g_start, 5);
  EXPECT_EQ(g_total, 10);
  EXPECT_EQ(g_current, 7);
  GMS_SetStartProgressFunc(nullptr);
  GMS_SetProgressFunc(nullptr);
  // A start of 1 would overwrite the 5 if the hook were still installed.
  GMS_StartProgress(1, 2);
  EXPECT_EQ(g_start, 5);
}

TEST(Reporter, ConsoleChannelPrintsAndForwardsErrorsHookChannelForwards) {
  HookCapture capture;
  testing::internal::CaptureStdout();
  oxu::Reporter::console().error("bad %d\n", 3);
  oxu::Reporter::console().status("step\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bad 3\nstep\r");
  EXPECT_EQ(HookCapture::errors(), (std::vector<std::string>{"bad 3\n"}));
  // A status line reaches the status hook on the console channel too.
  EXPECT_EQ(HookCapture::statuses(), (std::vector<std::string>{"step\r"}));

  // While errors are echoed, what reaches the hook is printed once, whichever way it came.
  testing::internal::CaptureStdout();
  {
    // The echo lasts only for this scope, so the later "not echoed" is missing from the captured
    // output.
    EchoErrors echo;
    oxu::Reporter::console().error("twice? %d\n", 1);
    report_error("hooked %d\n", 2);
  }
  report_error("not echoed\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "twice? 1\nhooked 2\n");
  // Empties the gathered errors so that the next comparison sees only "bad 4"; the statuses keep
  // "step\r", hence the look at the last one.
  HookCapture::errors().clear();

  oxu::Reporter::hooks().error("bad %d\n", 4);
  oxu::Reporter::hooks().status("%s", "fine");
  EXPECT_EQ(HookCapture::errors(), (std::vector<std::string>{"bad 4\n"}));
  EXPECT_EQ(HookCapture::statuses().back(), "fine");
}

}  // namespace
