/*
 * Checks that error reports reach a replaceable handler and that a retry loop on failed memory
 * ends. Both tests empty a shared list, install a handler that appends to it, report, and take the
 * handler out before checking the list.
 */
#include "kit/kernel/err.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_reports;

void capture(const char* module, int flags, const char* message) {
  g_reports.push_back(std::string(module) + "|" + std::to_string(flags) + "|" + message);
}

TEST(Errors, ReportsReachTheInstalledHandlerWithoutTrailingLineFeeds) {
  g_reports.clear();
  ERRset_handler(&capture);
  ERRerror("OXUplayJournal", 1, 2, "Unable to set initial pointer value to NULL");
  ERRverror("GFAFileRead", 32, "Invalid number of items in list of type %d\n", 4);
  ERRset_handler(nullptr);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "OXUplayJournal|2|Unable to set initial pointer value to NULL");
  EXPECT_EQ(g_reports[1], "GFAFileRead|32|Invalid number of items in list of type 4");
}

TEST(Errors, OutOfMemoryRetryLoopsEnd) {
  g_reports.clear();
  ERRset_handler(&capture);
  int attempts = 0;
  void* p = nullptr;
  // The pointer stays null, so only the return value can end the loop: true after the first
  // failure allows one retry, false after the second stops it.
  do {
    ++attempts;  // an allocation that keeps failing
  } while (p == nullptr && ERRout_of_memory("can't allocate properties"));
  ERRset_handler(nullptr);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(g_reports.front(), "|2|can't allocate properties: out of memory");
}

}  // namespace
