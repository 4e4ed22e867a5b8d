#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/settings.h"

namespace {

std::optional<host::Settings> Read(const std::map<std::string, std::string>& env, std::string* error) {
  return host::ReadSettings(
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      error);
}

TEST(Settings, DefaultsAndValues) {
  std::string error;
  auto d = Read({}, &error);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->host, host::HostKind::kWindow);
  EXPECT_EQ(d->clock, machine::ClockMode::kPaced);
  EXPECT_EQ(d->snap_dir, ".");
  EXPECT_FALSE(d->boot_time_s);

  auto s = Read({{"VEXALUNE_HOST", "headless"}, {"VEXALUNE_CLOCK", "fast"}, {"VEXALUNE_TIME", "86400"},
                 {"VEXALUNE_SCRIPT", "in.txt"}, {"VEXALUNE_SNAPDIR", "/tmp/s"}, {"VEXALUNE_RECORD", "r.txt"},
                 {"VEXALUNE_AUDIO", "a.wav"}, {"VEXALUNE_CLOCKS", "ignored"}},
                &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->host, host::HostKind::kHeadless);
  EXPECT_EQ(s->clock, machine::ClockMode::kFast);
  EXPECT_EQ(s->boot_time_s, 86400);
  EXPECT_EQ(s->script_path, "in.txt");
  EXPECT_EQ(s->snap_dir, "/tmp/s");
  EXPECT_EQ(s->record_path, "r.txt");
  // Empty is unset.
  auto e = Read({{"VEXALUNE_HOST", ""}, {"VEXALUNE_SNAPDIR", ""}}, &error);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->snap_dir, ".");
}

TEST(Settings, BadValuesAreNamed) {
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& c : {Case{"VEXALUNE_HOST", "Headless"}, Case{"VEXALUNE_CLOCK", "slow"},
                        Case{"VEXALUNE_TIME", "12x"}, Case{"VEXALUNE_TIME", "-1"},
                        Case{"VEXALUNE_TIME", "99999999999999999999"}}) {
    std::string error;
    EXPECT_FALSE(Read({{c.name, c.value}}, &error)) << c.name << "=" << c.value;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.value), std::string::npos) << error;
  }
}

}  // namespace
