#include "ArgParser.h"

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace cli {

ArgParser::ArgParser(std::string command, std::string summary)
    : command_(std::move(command)), summary_(std::move(summary)) {}

void ArgParser::Positional(std::string name, std::string* out, std::string help, bool required) {
  positionals_.push_back({std::move(name), std::move(help), out, nullptr, nullptr, required});
}

void ArgParser::Option(std::string name, std::string* out, std::string help) {
  options_.push_back({std::move(name), std::move(help), out, nullptr, nullptr, false});
}

void ArgParser::Repeated(std::string name, std::vector<std::string>* out, std::string help) {
  options_.push_back({std::move(name), std::move(help), nullptr, out, nullptr, false});
}

void ArgParser::Flag(std::string name, bool* out, std::string help) {
  options_.push_back({std::move(name), std::move(help), nullptr, nullptr, out, false});
}

void ArgParser::Epilog(std::string text) { epilog_ = std::move(text); }

const ArgParser::Spec* ArgParser::FindOption(const std::string& name) const {
  for (const auto& spec : options_)
    if (spec.name == name) return &spec;
  return nullptr;
}

std::string ArgParser::Usage() const {
  std::string text = "usage: velmora " + command_;
  for (const auto& p : positionals_) text += p.required ? " " + p.name : " [" + p.name + "]";
  if (!options_.empty()) text += " [options]";
  text += "\n\n" + summary_ + "\n";
  if (!positionals_.empty()) {
    text += "\narguments:\n";
    for (const auto& p : positionals_) text += "  " + p.name + "\n      " + p.help + "\n";
  }
  text += "\noptions:\n";
  for (const auto& o : options_) text += "  " + o.name + (o.flag ? "" : " VALUE") + "\n      " + o.help + "\n";
  text += "  --help\n      show this text\n";
  if (!epilog_.empty()) text += "\n" + epilog_ + "\n";
  return text;
}

std::optional<int> ArgParser::Parse(const std::vector<std::string>& args) {
  size_t positional = 0;
  auto fail = [&](const std::string& message) {
    std::cerr << "velmora " << command_ << ": " << message << "\n(see velmora " << command_ << " --help)\n";
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Usage();
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, inlineValue;
      bool hasInline = false;
      if (auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
        hasInline = true;
      }
      const Spec* spec = FindOption(name);
      if (!spec) return fail("unknown option " + name);
      if (spec->flag) {
        if (hasInline) return fail(name + " takes no value");
        *spec->flag = true;
        continue;
      }
      std::string value;
      if (hasInline) {
        value = inlineValue;
      } else {
        if (i + 1 >= args.size()) return fail(name + " needs a value");
        value = args[++i];
      }
      if (spec->values)
        spec->values->push_back(value);
      else
        *spec->value = value;
      continue;
    }
    if (positional >= positionals_.size()) return fail("unexpected argument " + arg);
    *positionals_[positional++].value = arg;
  }
  for (; positional < positionals_.size(); ++positional)
    if (positionals_[positional].required) return fail("missing " + positionals_[positional].name);
  return std::nullopt;
}

long long ParseCount(const std::string& text, const std::string& what) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    throw std::invalid_argument(what + " must be a whole number >= 0, not '" + text + "'");
  return value;
}

}  // namespace cli
