// Test helper: a named locale for step dates (LC_TIME), whether or not the system has it
// installed: when it has not, it is built into a private folder with localedef from the
// system's locale sources and found through LOCPATH while the object lives.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
    if (had_)
      setenv(name_.c_str(), saved_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_, saved_;
  bool had_ = false;
};

// The user's locale (LC_ALL, where the converters take the date locale from) for the life of the
// object.
class LocaleEnvironment : public ScopedEnvironment {
 public:
  explicit LocaleEnvironment(const std::string& name) : ScopedEnvironment("LC_ALL", name) {}
};

class TimeLocale {
 public:
  // `name` as "en_GB.UTF-8"; `missing` says why it cannot be had.
  explicit TimeLocale(const std::string& name) : name_(name) {
    if (usable()) return;
    const std::string source = name.substr(0, name.find('.'));
    const std::string folder = dir_ / "locales";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string build = "localedef -i " + source + " -f UTF-8 " + folder + "/" + name + " >/dev/null 2>&1";
    if (std::filesystem::exists("/usr/share/i18n/locales/" + source) && std::system(build.c_str()) == 0) {
      locpath_ = std::make_unique<ScopedEnvironment>("LOCPATH", folder);
      if (usable()) return;
    }
    missing = name + " is not installed, and it could not be built with localedef";
  }

  const std::string& name() const { return name_; }
  std::string missing;

 private:
  bool usable() const {
    locale_t l = ::newlocale(LC_TIME_MASK, name_.c_str(), static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(l);
    return true;
  }
  std::string name_;
  TempDir dir_;
  std::unique_ptr<ScopedEnvironment> locpath_;  // declared after dir_: gone before the folder
};
