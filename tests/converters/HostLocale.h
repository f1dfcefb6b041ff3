// Test helper: a named locale for the life of an object, whether or not the system has it
// installed: when it has not, it is built into a private folder with localedef from the system's
// locale sources and found through LOCPATH while the object lives. The object may also run the
// host's C library in it (what a model's numbers must not follow) and name it in the user's
// environment (LC_ALL, what step dates follow).
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "foundation/TempDir.h"

// An environment variable set to a value for the life of the object, and then as it was.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    const char* before = std::getenv(name);
    if (before != nullptr) saved_ = before, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (had_) setenv(name_.c_str(), saved_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_, saved_;
  bool had_ = false;
};

// Where a HostLocale is put to use besides being there to name.
struct HostLocaleUse {
  bool process = false;      // the host's C library runs in it (setlocale LC_ALL)
  bool environment = false;  // LC_ALL names it
  // Refuses a locale the process runs in (checked with it set); nothing to refuse when null.
  std::function<bool()> usable = nullptr;
};

class HostLocale {
 public:
  using Use = HostLocaleUse;

  // `name` as "en_GB.UTF-8" (or "C"); `missing` says why it cannot be had.
  explicit HostLocale(const std::string& name, Use use = {}) : name_(name), use_(std::move(use)) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    saved_ = before != nullptr ? before : "C";
    if (take()) return;
    const std::string source = name.substr(0, name.find('.'));
    const std::string folder = dir_ / "locales";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string build = "localedef -i " + source + " -f UTF-8 " + folder + "/" + name + " >/dev/null 2>&1";
    if (std::filesystem::exists("/usr/share/i18n/locales/" + source) && std::system(build.c_str()) == 0) {
      locpath_ = std::make_unique<ScopedEnvironment>("LOCPATH", folder);
      if (take()) return;
    }
    locpath_.reset();
    missing = name + " is not installed, and it could not be built with localedef";
  }
  ~HostLocale() {
    if (use_.process) std::setlocale(LC_ALL, saved_.c_str());
  }
  HostLocale(const HostLocale&) = delete;
  HostLocale& operator=(const HostLocale&) = delete;

  const std::string& name() const { return name_; }
  std::string missing;

 private:
  // Puts the locale to use where it can be had (and is usable); false, leaving all as it was,
  // where not.
  bool take() {
    locale_t l = ::newlocale(LC_ALL_MASK, name_.c_str(), static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(l);
    if (use_.process) {
      if (std::setlocale(LC_ALL, name_.c_str()) == nullptr) return false;
      if (use_.usable && !use_.usable()) {
        std::setlocale(LC_ALL, saved_.c_str());
        return false;
      }
    }
    if (use_.environment) user_ = std::make_unique<ScopedEnvironment>("LC_ALL", name_);
    return true;
  }

  std::string name_;
  Use use_;
  std::string saved_;
  TempDir dir_;
  std::unique_ptr<ScopedEnvironment> locpath_;  // declared after dir_: gone before the folder
  std::unique_ptr<ScopedEnvironment> user_;
};

// A host whose C library runs in a locale that writes 2.5 as "2,5" (the comma locale a model's
// numbers must not follow).
inline std::unique_ptr<HostLocale> CommaLocale() {
  return std::make_unique<HostLocale>("de_DE.UTF-8",
                                      HostLocale::Use{true, false, [] { return std::atof("2.5") == 2.0; }});
}
