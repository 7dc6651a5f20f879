#pragma once
// Plays a game folder, headless or in a window: sets the engine's folders, the build
// settings and the log switches from the command line, loads the boot scene and steps frames.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cli {

struct RunOptions {
  std::string gameDir;
  std::string dataDir;
  int64_t frames = -1;
  double fps = 60;
  bool realtime = false;  // pace frames to the wall clock (the default without a frame limit)
  std::string inputFile;
  std::vector<std::string> settings;  // NAME=VALUE
  std::string logLevels;
  std::string audioOut;  // a WAV file for the mixed sound; empty: the sound device
  bool window = false;   // play in a desktop window instead of headless
  bool watch = false;    // apply changes to the game's sources while it runs (paced runs only)
  struct Size {
    int width = 1280, height = 720;
  } screen;
  struct Capture {
    int64_t frame = 0;
    std::string file;
  };
  std::vector<Capture> captures;
  bool strict = false;    // also fail on [error] lines, timeline events not applied, unknown keys
  std::string traceFile;  // where the run's trace goes; empty: no trace
};

// "WxH" with both at least 1; "FRAME=FILE" with FRAME at least 1. Throw std::invalid_argument.
RunOptions::Size ParseScreenSize(const std::string& text);
RunOptions::Capture ParseCapture(const std::string& text);

int RunGame(const RunOptions& options);

// The default persistent data folder of a game: $XDG_DATA_HOME (or ~/.local/share)
// /velmora/<name>, where <name> is game.json's "name" (letters, digits, '.', '_' and '-';
// any other character becomes '_'), else the game folder's name followed by a hash of its
// absolute path, so that two games in folders of the same name never share one.
std::string DefaultDataDir(const std::string& gameDir);

}  // namespace cli
