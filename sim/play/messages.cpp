// sim/play/messages.cpp - the play page's messages, written with the report's frame detail and
// read with nlohmann-json.
#include "sim/play/messages.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "sim/report/page_data.h"
#include "sim/scenario/json.h"

namespace {

// Joins each line's JSON string with commas and no comma before the first, so {"a","b"} gives
// ["a","b"] and an empty vector gives [].
std::string jsonLines(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i ? "," : "") + jsonString(lines[i]);
  return out + "]";
}

} // namespace

// The keys standing in for the pad go with the plug-in's controls, the rest on a line of their
// own.
std::vector<std::string> helpLines(const Settings& plugin, const std::string& pad) {
  const std::string boost = plugin.useWKey ? "Shift+W" : "Shift";
  std::vector<std::string> lines = {boost + " boost \u00b7 " + keyName(plugin.activationKey) +
                                        " on/off \u00b7 pad \u2192+A on/off, pad A boost" +
                                        (pad.empty() ? "" : " (" + pad + ")"),
                                    ""};
  for (const WorldKey& key : worldKeys) {
    // Keys keep the order of worldKeys. Those for which pressesPad is true join the plug-in's
    // line; the rest go on the second.
    std::string& line = lines[pressesPad(key.action) ? 0 : 1];
    line += (line.empty() ? "" : " \u00b7 ") + std::string(key.label) + " " + key.help;
  }
  return lines;
}

std::string settingsState(const PluginFrame& plugin) {
  // The four cases are: found and loaded, found but not loaded, loaded before but now missing, and
  // never found or loaded.
  if (plugin.settingsFileFound) return plugin.settingsLoaded ? "quillon.ini read" : "quillon.ini";
  return plugin.settingsLoaded ? "quillon.ini gone (read before)" : "no quillon.ini";
}

std::string startMessage(const Scenario& start, const std::string& recording, bool watching) {
  return "{\"kind\":\"start\",\"name\":" + jsonString(start.name) +
         ",\"width\":" + std::to_string(start.screenWidth) +
         ",\"height\":" + std::to_string(start.screenHeight) +
         ",\"frameMs\":" + jsonNumber(start.frameMs) + ",\"recording\":" + jsonString(recording) +
         ",\"watching\":" + jsonBool(watching) + "}";
}

std::string frameMessage(const PluginFrame& sample, const World& world, std::uint64_t seen) {
  std::ostringstream out;
  // The object is left open after a comma, so writeFrameDetail's members follow inside it, and the
  // brace below closes it.
  out << "{\"kind\":\"frame\",\"frame\":" << sample.frame << ",\"time\":" << jsonNumber(sample.time)
      << ",\"seen\":" << seen << ",\"settings\":" << jsonString(settingsState(sample)) << ',';
  writeFrameDetail(out, sample, world);
  out << '}';
  return std::move(out).str();
}

std::string lineMessage(const TimelineEntry& entry) {
  return "{\"kind\":\"line\",\"time\":" + jsonNumber(entry.time) +
         ",\"frame\":" + std::to_string(entry.frame) + ",\"type\":" + jsonString(entry.kind) +
         ",\"text\":" + jsonString(entry.text) + "}";
}

std::string helpMessage(const std::vector<std::string>& lines) {
  return "{\"kind\":\"help\",\"lines\":" + jsonLines(lines) + "}";
}

std::string stateMessage(bool paused, const std::string& stopped) {
  return "{\"kind\":\"state\",\"paused\":" + jsonBool(paused) +
         ",\"stopped\":" + jsonString(stopped) + "}";
}

std::string endMessage(const std::string& text) {
  return "{\"kind\":\"end\",\"text\":" + jsonString(text) + "}";
}

namespace {

PageMessage readMessage(const nlohmann::json& json) {
  PageMessage message;
  // Missing members take the defaults given here. A missing or unmatched kind leaves Unknown, and
  // a missing seq gives 0, which the drive's max over seen numbers never lowers to.
  const std::string kind = json.value("kind", "");
  message.seq = json.value("seq", std::uint64_t{0});
  if (kind == "key") {
    // Fields follow PageKey's order (code, key, down, repeat). A missing down reads as false here,
    // not as PageKey's default of true.
    message.key = {json.value("code", ""), json.value("key", ""), json.value("down", false),
                   json.value("repeat", false)};
    message.kind = PageMessage::Kind::Key;
  } else if (kind == "pad") {
    message.button = json.value("button", -1);
    message.down = json.value("down", false);
    message.kind = PageMessage::Kind::Pad;
  } else if (kind == "padName") {
    message.pad = json.value("name", "");
    message.kind = PageMessage::Kind::PadName;
  } else if (kind == "end") {
    message.kind = PageMessage::Kind::End;
  }
  return message;
}

} // namespace

PageMessage parsePageMessage(std::string_view text) {
  PageMessage message;
  // With exceptions off, unreadable text yields a discarded value, which fails is_object like an
  // array or number would.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return message;
  // value() throws when a member exists with another type, such as "seq":"7". The fresh message
  // returned then drops anything already read, seq included.
  try {
    return readMessage(json);
  } catch (const nlohmann::json::exception&) { // a member of another type
    return message;
  }
}
