// The help window in place of the compiled HTML help viewer: shows a topic of an HTML help
// folder in a text browser. A help address is "<help file>::/<topic>[#anchor]"; the help file
// "<name>.chm" stands for the folder "<name>" that holds the pages.
#pragma once

#include <string>

class QTextBrowser;

namespace platform {

struct HelpPage {
  bool ok = false;       // the address names a page inside its folder
  std::string folder;    // the help folder, absolute
  std::string path;      // the page, absolute
  std::string fragment;  // the anchor after '#', if any
};

// The page an address names. Not ok when the address has no "::" or its topic leads out of the
// help folder (through "..", an absolute path or a link).
HelpPage help_page(const std::string& address);

// Shows the topic in the one help window (made on first use, raised when already open), which
// offers Back, Home and Close and takes its title from the page shown; the window says so when the page is missing or outside its folder. Links are followed only to
// pages inside the folder. False without a Qt application or when the page cannot be shown.
bool help_display_topic(const std::string& address);

// The page browser of the help window (its window() is the help window); null before the first
// topic (or after the window was closed).
QTextBrowser* help_window();

}  // namespace platform
