// The configuration file comes from outside (a player's editor, another version): any bytes
// must give its entries or one clear message, never a crash. And what the game writes into
// it must read back: a setting saved into any text that reads is the value the next start
// reads, and what --write-config writes of any settings the options take reads back to the
// same file again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/config_file.h"
#include "host/settings.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const host::ConfigEntry* InForce(const std::vector<host::ConfigEntry>& entries, std::string_view section,
                                 std::string_view key) {
  const host::ConfigEntry* found = nullptr;
  for (const host::ConfigEntry& e : entries)
    if (e.section == section && e.key == key) found = &e;
  return found;
}

// The options a player could give, from the fuzzer's bytes: each line is one value.
void WriteConfigRoundTrip(std::string_view data) {
  static const char* const kOptions[] = {"--keys", "--pad", "--typematic", "--volume", "--scale", "--aspect"};
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("vx_fuzz_config_" + std::to_string(getpid()) + ".ini")).string();
  std::vector<std::string> args = {"--config", path, "--write-config"};
  std::size_t option = 0;
  for (std::size_t pos = 0; pos < data.size() && option < std::size(kOptions); ++option) {
    std::size_t nl = data.find('\n', pos);
    if (nl == std::string_view::npos) nl = data.size();
    args.push_back(std::string(kOptions[option]) + "=" + std::string(data.substr(pos, nl - pos)));
    pos = nl + 1;
  }
  const auto no_env = [](const char*) -> const char* { return nullptr; };
  std::filesystem::remove(path);
  if (host::ReadSettings(args, no_env).status != 0) return;  // refused at the option: fine
  const std::string first = Slurp(path);
  const host::SettingsRequest again = host::ReadSettings({"--config", path, "--write-config"}, no_env);
  if (again.status != 0) std::abort();  // written, and then refused
  if (Slurp(path) != first) std::abort();  // read back to other settings
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<host::ConfigEntry> entries;
  std::string error;
  const bool reads = host::ParseConfigText(text, "f", &entries, &error);
  if (!reads) {
    if (error.rfind("f:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
  } else {
    for (const host::ConfigEntry& e : entries)
      if (e.line < 1) std::abort();
    // A save into a file that reads leaves a file that reads, with the new value in force.
    const std::string written = host::SetConfigValue(text, "window", "scale", "3");
    std::vector<host::ConfigEntry> after;
    if (!host::ParseConfigText(written, "f", &after, &error)) std::abort();
    const host::ConfigEntry* scale = InForce(after, "window", "scale");
    if (scale == nullptr || scale->value != "3") std::abort();
  }
  WriteConfigRoundTrip(text);
  return 0;
}
