// Models as their users write them: each sound spelling of SoundSpellings.h, applied to each real
// model and fixture on its converter class's road that takes it, changes something of the model,
// converts with nothing told to the error hook, ends with the whole-set line and writes the plain
// model's files byte for byte (or differs from them only as the spelling allows).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "converters/SoundSpellings.h"

namespace {

using spellings::Model;
using spellings::RoadRun;
using spellings::Spelling;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The plain model's run, once per model.
const RoadRun& Plain(std::size_t model) {
  static std::map<std::size_t, RoadRun> runs;
  static std::map<std::size_t, std::unique_ptr<TempDir>> dirs;
  auto at = runs.find(model);
  if (at != runs.end()) return at->second;
  auto& dir = dirs[model] = std::make_unique<TempDir>();
  const Model& m = spellings::Models()[model];
  return runs[model] = spellings::Convert(m.road, m.write(*dir), dir->path());
}

// The spelling of the table named so, or none.
std::optional<std::size_t> SpellingNamed(const std::string& name) {
  const auto& all = spellings::Spellings();
  for (std::size_t s = 0; s < all.size(); ++s)
    if (name == all[s].name) return s;
  return std::nullopt;
}

// Each model with each spelling it takes.
std::vector<std::tuple<std::size_t, std::size_t>> Taken() {
  std::vector<std::tuple<std::size_t, std::size_t>> pairs;
  for (std::size_t m = 0; m < spellings::Models().size(); ++m)
    for (const std::string& name : spellings::Models()[m].takes)
      if (const auto s = SpellingNamed(name)) pairs.emplace_back(m, *s);
  return pairs;
}

// The lists name spellings of the table, and every spelling is taken by some model.
TEST(SoundSpellingsTable, ModelsTakeTheTablesSpellings) {
  std::vector<bool> taken(spellings::Spellings().size(), false);
  for (const Model& model : spellings::Models()) {
    for (const std::string& name : model.takes) {
      const auto s = SpellingNamed(name);
      EXPECT_TRUE(s.has_value()) << model.name << " takes " << name << ", which is no spelling of the table";
      if (s) taken[*s] = true;
    }
  }
  for (std::size_t s = 0; s < taken.size(); ++s)
    EXPECT_TRUE(taken[s]) << spellings::Spellings()[s].name << " is taken by no model";
}

class SoundSpellings : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(SoundSpellings, ConvertAsThePlainModel) {
  const Model& model = spellings::Models()[std::get<0>(GetParam())];
  const Spelling& spelling = spellings::Spellings()[std::get<1>(GetParam())];

  // The user's locale the C locale (what step dates follow) unless the spelling sets another.
  const HostLocale user("C", {.environment = true});
  const RoadRun& plain = Plain(std::get<0>(GetParam()));
  ASSERT_TRUE(plain.errors.empty()) << plain.errors.front();
  ASSERT_TRUE(EndsWith(plain.out, spellings::kWhole)) << plain.out;
  ASSERT_FALSE(plain.files.empty());

  TempDir dir;
  const std::string project = model.write(dir);
  ASSERT_TRUE(spelling.respell(dir.path(), model))
      << model.name << " takes " << spelling.name << ", which changes nothing of its files";
  std::unique_ptr<HostLocale> locale;
  if (spelling.locale) {
    locale = spelling.locale();
    if (!locale->missing.empty()) GTEST_SKIP() << locale->missing;
  }
  const RoadRun run = spellings::Convert(model.road, project, dir.path());
  locale.reset();

  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_TRUE(EndsWith(run.out, spellings::kWhole))
      << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
  if (spelling.says != nullptr) {
    EXPECT_EQ(Count(run.out, spelling.says), 1u) << run.out;
    EXPECT_EQ(Count(plain.out, spelling.says), 0u) << plain.out;
  }
  if (spelling.expect) {
    spelling.expect(plain, run);
    return;
  }
  EXPECT_EQ(run.files.size(), plain.files.size());
  for (const auto& [name, bytes] : plain.files) {
    const auto got = run.files.find(name);
    ASSERT_NE(got, run.files.end()) << name;
    EXPECT_TRUE(got->second == bytes) << name << " differs from the plain model's";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SoundSpellings, testing::ValuesIn(Taken()),
                         [](const testing::TestParamInfo<SoundSpellings::ParamType>& info) {
                           return std::string(spellings::Models()[std::get<0>(info.param)].name) + "_" +
                                  spellings::Spellings()[std::get<1>(info.param)].name;
                         });

}  // namespace
