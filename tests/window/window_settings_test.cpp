// The window's environment variables: what each accepts and how a bad value is refused.
#include "host/window/window_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace host::window {
namespace {

// Shared by the tests below, so each assigns a whole new map before it reads settings; no value
// carries over from the test before.
std::map<std::string, std::string> g_env;
// Returns null for an absent name, as getenv does, so unset stays distinct from set but empty. The
// pointer leads into g_env and holds only until that entry changes.
const char* FakeEnv(const char* name) {
  auto it = g_env.find(name);
  return it == g_env.end() ? nullptr : it->second.c_str();
}

TEST(WindowSettings, DefaultsAreASharpWindowAsLargeAsFitsRepeatingAt30PerSecond) {
  g_env = {};
  std::string error;
  const auto s = ReadWindowSettings(FakeEnv, &error);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->scale, 0);
  EXPECT_FALSE(s->fullscreen);
  EXPECT_EQ(s->filter, Filter::kSharp);
  EXPECT_EQ(s->typematic_delay_ms, 500u);
  EXPECT_EQ(s->typematic_rate_hz, 30u);
}

TEST(WindowSettings, ReadsEveryVariable) {
  g_env = {{"VEXALUNE_SCALE", "2"},      {"VEXALUNE_FULLSCREEN", "1"},
           {"VEXALUNE_ASPECT", "square"}, {"VEXALUNE_FILTER", "integer"},
           {"VEXALUNE_TYPEMATIC", "250,0"}};
  std::string error;
  const auto s = ReadWindowSettings(FakeEnv, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->scale, 2);
  EXPECT_EQ(s->aspect, Aspect::kSquare);
  EXPECT_TRUE(s->fullscreen);
  EXPECT_EQ(s->filter, Filter::kInteger);
  EXPECT_EQ(s->typematic_delay_ms, 250u);
  EXPECT_EQ(s->typematic_rate_hz, 0u);
}

TEST(WindowSettings, RefusesBadValuesNamingTheVariable) {
  // Covers zero, trailing text, too large a number, unknown words, and a typematic pair with a
  // missing, empty, negative, extra or overflowing part.
  const std::pair<const char*, const char*> kBad[] = {
      {"VEXALUNE_SCALE", "0"},          {"VEXALUNE_SCALE", "2x"},
      {"VEXALUNE_SCALE", "99"},         {"VEXALUNE_FULLSCREEN", "yes"},
      {"VEXALUNE_ASPECT", "16:9"},      {"VEXALUNE_FILTER", "linear"},
      {"VEXALUNE_TYPEMATIC", "500"},    {"VEXALUNE_TYPEMATIC", "500,"},
      {"VEXALUNE_TYPEMATIC", "-1,30"},  {"VEXALUNE_TYPEMATIC", "500,30,1"},
      {"VEXALUNE_TYPEMATIC", "99999999999,30"},
  };
  for (const auto& [name, value] : kBad) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    // Only the bad variable is set, so nothing else can cause the refusal.
    g_env = {{name, value}};
    std::string error;
    EXPECT_FALSE(ReadWindowSettings(FakeEnv, &error));
    // rfind from position 0 is a prefix test: the message must begin "VEXALUNE_SCALE=2x: expected
    // ", and the wording after that is free.
    EXPECT_EQ(error.rfind(std::string(name) + "=" + value + ": expected ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace host::window
