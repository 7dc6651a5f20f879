/*
 * Gathers the arguments a subcommand declares into two lists, then matches a command line against
 * them and writes values straight through the caller's pointers, which must still be valid when
 * Parse runs. Named options all go through AddOption; positionals are filled in the order they
 * were declared. Declarations come before Parse or Usage, since both work from the same lists.
 * Values arrive as plain strings, and the number helpers at the end convert them, throwing
 * UsageError where Parse prints its message and returns a code.
 */
#include "ArgParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "Version.h"

namespace cli {

ArgParser::ArgParser(std::string command, std::string summary)
    : command_(std::move(command)), summary_(std::move(summary)) {}

void ArgParser::Positional(std::string name, std::string* out, std::string help, bool required) {
  // The initializer follows the member order of Spec: the empty string is the placeholder, the two
  // nulls are values and flag.
  positionals_.push_back({std::move(name), "", std::move(help), out, nullptr, nullptr, required});
}

// Splits "--data DIR" into the name "--data" and the placeholder "DIR". Without a space, a value
// option gets its name minus the leading dashes in capitals, so "--port" gives "PORT"; a flag gets
// none.
void ArgParser::AddOption(std::string name, std::string help, Spec spec) {
  if (auto space = name.find(' '); space != std::string::npos) {
    spec.placeholder = name.substr(space + 1);
    name.erase(space);
  } else if (!spec.flag) {
    for (char c : name.substr(name.find_first_not_of('-')))
      spec.placeholder += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  spec.name = std::move(name);
  spec.help = std::move(help);
  options_.push_back(std::move(spec));
}

void ArgParser::Option(std::string name, std::string* out, std::string help) {
  AddOption(std::move(name), std::move(help), {.value = out});
}

void ArgParser::Required(std::string name, std::string* out, std::string help) {
  AddOption(std::move(name), std::move(help), {.value = out, .required = true});
}

void ArgParser::Repeated(std::string name, std::vector<std::string>* out, std::string help) {
  AddOption(std::move(name), std::move(help), {.values = out});
}

void ArgParser::Flag(std::string name, bool* out, std::string help) {
  AddOption(std::move(name), std::move(help), {.flag = out});
}

void ArgParser::Epilog(std::string text) {
  epilog_ = std::move(text);
}

const ArgParser::Spec* ArgParser::FindOption(const std::string& name) const {
  for (const auto& spec : options_)
    if (spec.name == name) return &spec;
  return nullptr;
}

std::string ArgParser::Usage() const {
  std::string text = "usage: velmora " + command_;
  for (const auto& o : options_)
    if (o.required) text += " " + o.name + " " + o.placeholder;
  for (const auto& p : positionals_) text += p.required ? " " + p.name : " [" + p.name + "]";
  if (!options_.empty()) text += " [options]";
  text += "\n\n" + summary_ + "\n";
  if (!positionals_.empty()) {
    text += "\narguments:\n";
    for (const auto& p : positionals_) text += "  " + p.name + "\n      " + p.help + "\n";
  }
  // Called once per group, so a required option appears under its own heading and not again among
  // the optional ones.
  auto list = [&](bool required) {
    std::string lines;
    for (const auto& o : options_) {
      if (o.required != required) continue;
      lines += "  " + o.name + (o.flag ? "" : " " + o.placeholder) + "\n      " + o.help +
               (o.values ? " (repeatable)" : "") + "\n";
    }
    return lines;
  };
  if (std::string required = list(true); !required.empty()) text += "\nrequired:\n" + required;
  text += "\noptions:\n" + list(false) +
          "  --help\n      show this text\n"
          "  --version\n      print velmora's version and the commit it was built from\n";
  if (!epilog_.empty()) text += "\n" + epilog_ + "\n";
  return text;
}

// Works left to right and stops at the first problem or --help, so variables set by earlier
// arguments keep their new values even when an exit code is returned.
std::optional<int> ArgParser::Parse(const std::vector<std::string>& args) {
  size_t positional = 0;
  auto fail = [&](const std::string& message) {
    std::cerr << "velmora " << command_ << ": " << message << "\n(see velmora " << command_ << " --help)\n";
    return kExitUsage;
  };
  std::vector<const Spec*> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Usage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << VersionLine() << "\n";
      return 0;
    }
    // A lone "-" is a positional, but "-5" is looked up as an option.
    if (arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, inlineValue;
      bool hasInline = false;
      // Only the first '=' splits: "--set=a=b" gives the name "--set" and the value "a=b".
      if (auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
        hasInline = true;
      }
      const Spec* spec = FindOption(name);
      if (!spec) {
        std::vector<std::string> names{"--help", "--version"};
        for (const auto& o : options_) names.push_back(o.name);
        return fail("unknown option " + name + DidYouMean(name, names));
      }
      given.push_back(spec);
      if (spec->flag) {
        if (hasInline) return fail(name + " takes no value");
        *spec->flag = true;
        continue;
      }
      std::string value;
      if (hasInline) {
        value = inlineValue;
      } else {
        // The next argument is taken as it stands, even with a leading dash: in "--data --help"
        // the value is "--help".
        if (i + 1 >= args.size())
          return fail(name + " needs a value (" + name + " " + spec->placeholder + ")");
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
  // Matches by address in options_, not by value, so a required option given as "--data=" counts
  // as present though its value is empty.
  for (const auto& o : options_)
    if (o.required && std::find(given.begin(), given.end(), &o) == given.end())
      return fail("missing " + o.name + " " + o.placeholder);
  // Continues from the first positional left unfilled.
  for (; positional < positionals_.size(); ++positional)
    if (positionals_[positional].required) return fail("missing " + positionals_[positional].name);
  return std::nullopt;
}

long long ParseCount(const std::string& text, const std::string& what) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text rejects "12x"; empty text, a leading '+' and overflow
  // already set ec.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError(what + " must be a whole number >= 0, not '" + text + "'");
  return value;
}

uint16_t ParsePort(const std::string& text, const std::string& what) {
  long long port = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The range is checked on the wide type, before the cast could wrap 65536 to 0.
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
    throw UsageError(what + " must be a port number from 0 to 65535, not '" + text + "'");
  return static_cast<uint16_t>(port);
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string nearest = NearestName(word, candidates);
  return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

}  // namespace cli
