// Units of a text project from its settings file: INI sections and keys in any case, values
// trimmed and cut to 19 characters, the default when anything is missing.
#include <gtest/gtest.h>

#include "project/GMStoOXU.h"
#include "project/IniProfile.h"
#include "project/ProjectTestUtil.h"

TEST(SettingsUnits, LookupFollowsTheProfileRules) {
  TempDir dir;
  const std::string ini = dir / "Site.ini";
  WriteBytes(ini,
             "; settings\r\n[Display]\r\nLength Units=inches\r\n"
             "  [ units ]  \r\n  length UNITS   =  meters  \r\nConcentration Units=mg/L\r\nLong=abcdefghijklmnopqrstuvwxy\r\n"
             "[Units]\r\nMass Units=kg\r\n");
  EXPECT_EQ(oxu::ReadProfileString(ini.c_str(), "Units", "Length Units"), "meters");
  EXPECT_EQ(oxu::ReadProfileString(ini.c_str(), "UNITS", "concentration units"), "mg/L");
  EXPECT_EQ(oxu::ReadProfileString(ini.c_str(), "Units", "Mass Units"), std::nullopt);  // second section of the name
  EXPECT_EQ(oxu::ReadProfileString(ini.c_str(), "Units", "Time Units"), std::nullopt);
  EXPECT_EQ(oxu::ReadProfileString(ini.c_str(), "Colours", "Length Units"), std::nullopt);
  EXPECT_EQ(oxu::ReadProfileString((dir / "none.ini").c_str(), "Units", "Length Units"), std::nullopt);

  GMStoOXU c;
  char buffer[20];
  c.lookup_units("Length Units", "ft", buffer);
  EXPECT_STREQ(buffer, "ft");  // no settings file yet
  c.settings_file.SetFile(ini.c_str());
  c.lookup_units("Length Units", "ft", buffer);
  EXPECT_STREQ(buffer, "meters");
  c.lookup_units("Long", "", buffer);
  EXPECT_STREQ(buffer, "abcdefghijklmnopqrs");
  c.lookup_units("Time Units", "a default of 25 letters!!", buffer);
  EXPECT_STREQ(buffer, "a default of 25 let");
  char small[4];
  c.lookup_units("Length Units", "", small, sizeof small);
  EXPECT_STREQ(small, "met");
}
