// The schema compiler: a tokenizer, a recursive-descent parser into type and protocol
// definitions, then name resolution, checks and the meta-schema encoding.

#include "sproto/SchemaCompiler.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sproto {

namespace {

// Turns schema text into the binary in three stages, chained by CompileSchema. Tokenize cuts the
// text into tokens that carry their line, Parser gathers types into a map keyed by full name and
// protocols into a list, and Compiler sorts, resolves, checks and encodes them. Type names stay
// plain strings until parsing has finished, so a field or protocol may use a type defined further
// down. Bad input in any stage ends in Fail, whose exception leaves the caller with no partial
// result.
[[noreturn]] void Fail(int line, const std::string& message) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

// ---- Tokens ----

enum class Tok { Word, Number, Punct, End };

struct Token {
  Tok kind;
  std::string text;
  int line;
};

bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsWordChar(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One pass over the text, where each branch consumes at least one character, so the loop ends.
// Newlines are counted only in their own branch, and the other branches never step over one, which
// keeps the line numbers right.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (IsWordStart(c)) {
      // A dotted name (Person.PhoneNumber) is one token; a '.' before a word is not part of it.
      size_t start = i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      // The '.' joins only when a word start follows it directly: "A.B" is one token, while "A .B"
      // gives the word A, the mark '.' and the word B. That is how a nested type can follow a
      // field on the same line.
      while (i + 1 < s.size() && s[i] == '.' && IsWordStart(s[i + 1])) {
        ++i;
        while (i < s.size() && IsWordChar(s[i])) ++i;
      }
      tokens.push_back({Tok::Word, std::string(s.substr(start, i - start)), line});
    } else if (IsDigit(c)) {
      size_t start = i;
      while (i < s.size() && IsDigit(s[i])) ++i;
      // Stops "12ab" from being read as the number 12 followed by the word ab.
      if (i < s.size() && IsWordStart(s[i]))
        Fail(line, "malformed number '" + std::string(s.substr(start, i + 1 - start)) + "'");
      tokens.push_back({Tok::Number, std::string(s.substr(start, i - start)), line});
    } else if (std::string_view(".{}:*()").find(c) != std::string_view::npos) {
      tokens.push_back({Tok::Punct, std::string(1, c), line});
      ++i;
    } else {
      Fail(line, std::string("unexpected character '") + c + "'");
    }
  }
  // The closing End token lets the parser peek without bounds checks.
  tokens.push_back({Tok::End, "", line});
  return tokens;
}

// ---- Definitions ----

enum class Paren { None, Decimal, Key, Map };

// A field as written. typeName is not resolved yet, and paren tells which of decimal and key holds
// a value: decimal for "(2)", key for "(name)", neither for "()".
struct FieldDef {
  std::string name;
  int tag;
  bool array = false;
  std::string typeName;
  Paren paren = Paren::None;
  int decimal = 0;
  std::string key;
  int line;
};

struct TypeDef {
  std::string name;
  std::vector<FieldDef> fields;
  int line;
};

struct TypeRef {
  std::string name;
  int line;
};

// A response is either a type in response or the confirm flag, never both, which ParseProtocol
// enforces. With neither set, the protocol has no response part.
struct ProtocolDef {
  std::string name;
  int tag;
  std::optional<TypeRef> request;
  std::optional<TypeRef> response;
  bool confirm = false;
  int line;
};

// Tags, type indexes and precisions travel as (value+1)*2 in a 16-bit slot.
constexpr int kMaxSlotValue = 32766;
// Decimal multipliers must fit a 64-bit integer.
constexpr int kMaxDecimalDigits = 18;

// Recursive descent with one token of lookahead. It checks syntax, number ranges and repeated
// types or protocol parts. Undefined names and clashing tags are left to Compiler, which sees the
// whole schema.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  void Parse() {
    while (Peek().kind != Tok::End) {
      if (IsPunct(".")) {
        ParseType("");
      } else if (Peek().kind == Tok::Word) {
        ParseProtocol();
      } else {
        Fail(Peek().line, "expected a type (.Name) or a protocol, found " + Describe(Peek()));
      }
    }
  }

  // Filled by Parse and moved out by CompileSchema afterwards.
  std::map<std::string, TypeDef> types;
  std::vector<ProtocolDef> protocols;

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // Stays on the last token instead of passing it, so Peek is valid after any number of calls.
  // References returned here remain good because tokens_ does not change during parsing.
  const Token& Take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool IsPunct(const char* p) const { return Peek().kind == Tok::Punct && Peek().text == p; }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End:
        return "the end of the text";
      case Tok::Number:
        return "number " + t.text;
      default:
        return "'" + t.text + "'";
    }
  }

  void Expect(const char* p, const char* what) {
    if (!IsPunct(p))
      Fail(Peek().line, std::string("expected '") + p + "' " + what + ", found " + Describe(Peek()));
    Take();
  }

  // For names being defined, which must be single words. The full dotted name of a nested type is
  // built from its scope, not written out.
  std::string PlainWord(const char* what) {
    const Token& t = Peek();
    if (t.kind != Tok::Word) Fail(t.line, std::string("expected ") + what + ", found " + Describe(t));
    if (t.text.find('.') != std::string::npos)
      Fail(t.line, std::string(what) + " '" + t.text + "' must not contain '.'");
    return Take().text;
  }

  int Number(const char* what) {
    const Token& t = Peek();
    if (t.kind != Tok::Number) Fail(t.line, std::string("expected ") + what + ", found " + Describe(t));
    // The length test comes first so that stoi cannot overflow: nine digits fit an int. The limit
    // keeps the encoded slot in 16 bits, as (32766+1)*2 is 65534. Leading zeros count towards the
    // nine digits.
    if (t.text.size() > 9 || std::stoi(t.text) > kMaxSlotValue)
      Fail(t.line, std::string(what) + " " + t.text + " is out of range (at most " +
                       std::to_string(kMaxSlotValue) + ")");
    return std::stoi(Take().text);
  }

  // Nested types and the inline types of protocols share this one map, so type request inside type
  // login clashes with an inline request of protocol login.
  void AddType(const std::string& name, int line) {
    if (types.count(name))
      Fail(line,
           "redefined type '" + name + "' (first defined on line " + std::to_string(types[name].line) + ")");
    types[name] = TypeDef{name, {}, line};
  }

  // Expects the '.' to be the next token. The type is registered under its full name before its
  // body is read, because ParseField adds to that entry. Nested types recurse with the full name
  // as their scope, so PhoneNumber in Person becomes Person.PhoneNumber.
  void ParseType(const std::string& scope) {
    Take();  // '.'
    int line = Peek().line;
    std::string name = PlainWord("a type name");
    std::string full = scope.empty() ? name : scope + "." + name;
    AddType(full, line);
    ParseBody(full);
  }

  // Reads up to the matching '}'. A missing brace is caught when the End token reaches the last
  // branch.
  void ParseBody(const std::string& type) {
    Expect("{", "to open the type body");
    while (!IsPunct("}")) {
      if (IsPunct("."))
        ParseType(type);
      else if (Peek().kind == Tok::Word)
        ParseField(type);
      else
        Fail(Peek().line, "expected a field or a nested type in '" + type + "', found " + Describe(Peek()));
    }
    Take();
  }

  void ParseField(const std::string& type) {
    FieldDef f;
    f.line = Peek().line;
    f.name = PlainWord("a field name");
    f.tag = Number("a field tag");
    Expect(":", "after the field tag");
    if (IsPunct("*")) {
      Take();
      f.array = true;
    }
    // Uses no PlainWord here, since a reference to a type may be dotted.
    if (Peek().kind != Tok::Word)
      Fail(Peek().line, "expected the type of field '" + f.name + "', found " + Describe(Peek()));
    f.typeName = Take().text;
    // Three forms: integer(2) is a precision, *Person(name) names the key field, and *Pair() asks
    // for a map. Whether the form suits the type is checked in CompileField, once the type is
    // known.
    if (IsPunct("(")) {
      Take();
      if (Peek().kind == Tok::Number) {
        f.paren = Paren::Decimal;
        f.decimal = Number("a decimal precision");
      } else if (Peek().kind == Tok::Word) {
        f.paren = Paren::Key;
        f.key = PlainWord("a key field name");
      } else {
        f.paren = Paren::Map;
      }
      Expect(")", "to close the field's index");
    }
    types[type].fields.push_back(std::move(f));
  }

  void ParseProtocol() {
    ProtocolDef p;
    p.line = Peek().line;
    p.name = PlainWord("a protocol name");
    p.tag = Number("a protocol tag");
    Expect("{", "to open the protocol body");
    while (!IsPunct("}")) {
      const Token& t = Peek();
      if (t.kind != Tok::Word || (t.text != "request" && t.text != "response"))
        Fail(t.line, "expected 'request' or 'response' in protocol '" + p.name + "', found " + Describe(t));
      std::string part = Take().text;
      std::optional<TypeRef>& slot = part == "request" ? p.request : p.response;
      // Also rejects a second response after "response nil", which sets confirm and leaves the
      // slot empty.
      if (slot || (part == "response" && p.confirm))
        Fail(t.line, "redefined " + part + " in protocol '" + p.name + "'");
      if (IsPunct("{")) {
        // An inline body becomes an ordinary type, such as login.request, and the protocol then
        // refers to it by that full name.
        std::string name = p.name + "." + part;
        AddType(name, t.line);
        ParseBody(name);
        slot = TypeRef{name, t.line};
      } else if (Peek().kind == Tok::Word) {
        const Token& type = Take();
        // "nil" is special only as a response. After request it is taken as the name of a type.
        if (type.text == "nil" && part == "response")
          p.confirm = true;
        else
          slot = TypeRef{type.text, type.line};
      } else {
        Fail(Peek().line, "expected a type or '{' after '" + part + "', found " + Describe(Peek()));
      }
    }
    Take();
    protocols.push_back(std::move(p));
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// ---- Encoding ----

void Word(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}

void Dword(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
}

// The length prefix is four bytes and does not count itself.
std::string Blob(const std::string& bytes) {
  std::string out;
  Dword(out, static_cast<uint32_t>(bytes.size()));
  return out + bytes;
}

// A meta struct: the slots, then the blobs of the slots that are 0, in order.
std::string Struct(const std::vector<uint32_t>& slots, const std::vector<std::string>& blobs) {
  // Struct({0}, {"Foo"}) gives 01 00 for the slot count, 00 00 for the slot, 03 00 00 00 for the
  // length, then the three letters. The caller must pass one blob for each 0 slot, in slot order.
  std::string out;
  Word(out, static_cast<uint32_t>(slots.size()));
  for (uint32_t s : slots) Word(out, s);
  for (const auto& b : blobs) out += Blob(b);
  return out;
}

// Holds no element count. Each element has its own length, and the total length is added when
// Struct wraps the result as a blob.
std::string Array(const std::vector<std::string>& elements) {
  std::string content;
  for (const auto& e : elements) content += Blob(e);
  return content;
}

// The +1 keeps the value 0 apart from a slot of 0, which announces a blob: 0 becomes 2 and 1
// becomes 4. Needs v from 0 to kMaxSlotValue to fit the 16-bit slot.
uint32_t Value(int v) {
  return static_cast<uint32_t>(v + 1) * 2;
}
// An odd slot carries no value and moves the tag on. A 1 skips one tag, keeping later slots in
// place.
constexpr uint32_t kSkip = 1;
// The same as Value(1), a boolean true.
constexpr uint32_t kTrue = 4;

// extra goes into the meta field type(2), which for a built-in holds the precision or string
// subtype instead of a type index.
struct Builtin {
  int id;
  int extra;  // -1 when none
};

std::optional<Builtin> FindBuiltin(const std::string& name) {
  if (name == "integer") return Builtin{0, -1};
  if (name == "boolean") return Builtin{1, -1};
  if (name == "string") return Builtin{2, -1};
  if (name == "binary") return Builtin{2, 1};
  if (name == "double") return Builtin{3, -1};
  return std::nullopt;
}

// Needs the complete set of types up front: the constructor numbers them, so a field can encode
// the index of a type that is compiled later.
class Compiler {
 public:
  Compiler(std::map<std::string, TypeDef> types, std::vector<ProtocolDef> protocols)
      : types_(std::move(types)), protocols_(std::move(protocols)) {
    // std::map keeps its keys in byte order, which is the type numbering.
    int index = 0;
    for (const auto& [name, def] : types_) {
      if (index > kMaxSlotValue)
        Fail(def.line, "too many types (at most " + std::to_string(kMaxSlotValue + 1) + ")");
      index_[name] = index++;
    }
  }

  std::string Compile() {
    // All types are sorted before any is compiled, because a map field reads the first field of
    // its element type, which may come later in the map.
    for (auto& [name, def] : types_) SortFields(def);
    std::vector<std::string> typeElements;
    for (const auto& [name, def] : types_) typeElements.push_back(CompileType(def));
    std::vector<std::string> protocolElements = CompileProtocols();
    // An empty schema becomes a struct with no slots. CompileProtocols has run by now, so
    // protocols without any type have already failed and are not dropped here.
    if (typeElements.empty()) return Struct({}, {});
    if (protocolElements.empty()) return Struct({0}, {Array(typeElements)});
    return Struct({0, 0}, {Array(typeElements), Array(protocolElements)});
  }

 private:
  // The type that `name`, used inside type `scope`, refers to: Scope.Name, then outward
  // through the enclosing scopes, then the global name.
  const TypeDef* Resolve(std::string scope, const std::string& name) const {
    for (;;) {
      // For C used in A.B this tries A.B.C, then A.C, then plain C, so the innermost definition
      // wins. The scope starts as the using type itself, which lets a type see its own nested
      // types.
      auto it = types_.find(scope + "." + name);
      if (it != types_.end()) return &it->second;
      size_t dot = scope.rfind('.');
      if (dot == std::string::npos) break;
      scope.resize(dot);
    }
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
  }

  // Protocols have no enclosing type, so the name must be the full one, such as
  // Person.PhoneNumber.
  const TypeDef& GlobalType(const TypeRef& ref, const ProtocolDef& p) const {
    auto it = types_.find(ref.name);
    if (it == types_.end()) Fail(ref.line, "undefined type '" + ref.name + "' in protocol '" + p.name + "'");
    return it->second;
  }

  // A key can be neither an array nor a struct.
  static void CheckKeyField(const FieldDef& key, const FieldDef& f, const TypeDef& element) {
    if (key.array || !FindBuiltin(key.typeName))
      Fail(f.line, "Invalid map index :" + key.name + " (the key of '" + f.name +
                       "' must be a built-in field of '" + element.name + "')");
  }

  // Slots are pushed in meta tag order: name, buildin, type, tag, array, key, map. Absent trailing
  // ones are left out. "price 1 : integer(2)" gives 0, 2, 6, 4: the name blob, built-in 0,
  // precision 2 and tag 1.
  std::string CompileField(const TypeDef& owner, const FieldDef& f) {
    std::vector<uint32_t> slots{0};
    // Built-in names are tested first, so a user type called string is not reached by that plain
    // name.
    std::optional<Builtin> builtin = FindBuiltin(f.typeName);
    const TypeDef* element = nullptr;
    if (builtin) {
      if (f.paren == Paren::Decimal) {
        if (f.typeName != "integer")
          Fail(f.line, "only integer fields take a precision, not '" + f.typeName + "'");
        if (f.decimal > kMaxDecimalDigits)
          Fail(f.line, "precision " + std::to_string(f.decimal) + " is out of range (at most " +
                           std::to_string(kMaxDecimalDigits) + ")");
        builtin->extra = f.decimal;
      } else if (f.paren != Paren::None) {
        Fail(f.line, "field '" + f.name + "' of built-in type '" + f.typeName + "' cannot have a key");
      }
      slots.push_back(Value(builtin->id));
      slots.push_back(builtin->extra >= 0 ? Value(builtin->extra) : kSkip);
    } else {
      element = Resolve(owner.name, f.typeName);
      if (!element)
        Fail(f.line, "undefined type '" + f.typeName + "' in field '" + owner.name + "." + f.name + "'");
      if (f.paren == Paren::Decimal)
        Fail(f.line, "only integer fields take a precision, not '" + f.typeName + "'");
      slots.push_back(kSkip);
      slots.push_back(Value(index_.at(element->name)));
    }
    slots.push_back(Value(f.tag));
    if (f.array) slots.push_back(kTrue);
    if (f.paren == Paren::Key || f.paren == Paren::Map) {
      // Besides being a rule of the language, this keeps the layout right: the key is slot 5 only
      // if the array slot was pushed before it.
      if (!f.array)
        Fail(f.line, "field '" + f.name + "' must be an array (*" + f.typeName + ") to have a key");
      if (f.paren == Paren::Key) {
        auto key = std::find_if(element->fields.begin(), element->fields.end(),
                                [&](const FieldDef& k) { return k.name == f.key; });
        if (key == element->fields.end())
          Fail(f.line,
               "Invalid map index :" + f.key + " ('" + element->name + "' has no field '" + f.key + "')");
        CheckKeyField(*key, f, *element);
        // The key is stored as the tag of the element's field, not as its name.
        slots.push_back(Value(key->tag));
      } else {
        // In a map, the field with the lower tag is the key and the other one is the value,
        // whatever their order in the text.
        if (element->fields.size() != 2)
          Fail(f.line, "map '" + f.name + "' needs a type of exactly two fields, '" + element->name +
                           "' has " + std::to_string(element->fields.size()));
        const FieldDef& key = element->fields[0];  // fields are sorted by tag
        CheckKeyField(key, f, *element);
        slots.push_back(Value(key.tag));
        slots.push_back(kTrue);
      }
    }
    return Struct(slots, {f.name});
  }

  // Sorting puts equal tags side by side, so comparing neighbours finds every duplicate. Being
  // stable, it keeps equal tags in source order, and the error points at the later definition.
  static void SortFields(TypeDef& t) {
    std::stable_sort(t.fields.begin(), t.fields.end(),
                     [](const FieldDef& a, const FieldDef& b) { return a.tag < b.tag; });
    std::map<std::string, int> names;
    for (size_t i = 0; i < t.fields.size(); ++i) {
      const FieldDef& f = t.fields[i];
      if (i > 0 && t.fields[i - 1].tag == f.tag)
        Fail(f.line, "redefined tag " + std::to_string(f.tag) + " in type '" + t.name + "'");
      if (!names.emplace(f.name, f.line).second)
        Fail(f.line, "redefined field '" + f.name + "' in type '" + t.name + "'");
    }
  }

  std::string CompileType(const TypeDef& t) {
    // Without fields the second slot is omitted instead of encoding an empty array.
    if (t.fields.empty()) return Struct({0}, {t.name});
    std::vector<std::string> fields;
    for (const FieldDef& f : t.fields) fields.push_back(CompileField(t, f));
    return Struct({0, 0}, {t.name, Array(fields)});
  }

  std::vector<std::string> CompileProtocols() {
    // Schema::FindProtocol searches by tag with a binary search, so the stored order must ascend.
    std::stable_sort(protocols_.begin(), protocols_.end(),
                     [](const ProtocolDef& a, const ProtocolDef& b) { return a.tag < b.tag; });
    std::map<std::string, int> names;
    std::vector<std::string> out;
    for (size_t i = 0; i < protocols_.size(); ++i) {
      const ProtocolDef& p = protocols_[i];
      if (types_.empty()) Fail(p.line, "protocol '" + p.name + "' needs at least one type in the schema");
      if (i > 0 && protocols_[i - 1].tag == p.tag)
        Fail(p.line, "redefined protocol tag " + std::to_string(p.tag) + " ('" + p.name + "')");
      if (!names.emplace(p.name, p.line).second) Fail(p.line, "redefined protocol '" + p.name + "'");
      std::vector<uint32_t> slots{0, Value(p.tag)};
      uint32_t request = p.request ? Value(index_.at(GlobalType(*p.request, p).name)) : kSkip;
      // The slots after the tag are request, response and confirm, cut after the last one in use.
      // "bye 2 { response nil }" gives 0, 6, 1, 1, 4: name, tag 2, two skips and true.
      if (p.response) {
        slots.push_back(request);
        slots.push_back(Value(index_.at(GlobalType(*p.response, p).name)));
      } else if (p.confirm) {
        slots.insert(slots.end(), {request, kSkip, kTrue});
      } else if (p.request) {
        slots.push_back(request);
      }
      out.push_back(Struct(slots, {p.name}));
    }
    return out;
  }

  std::map<std::string, TypeDef> types_;
  std::vector<ProtocolDef> protocols_;
  std::map<std::string, int> index_;
};

}  // namespace

std::string CompileSchema(std::string_view text) {
  Parser parser(Tokenize(text));
  parser.Parse();
  return Compiler(std::move(parser.types), std::move(parser.protocols)).Compile();
}

}  // namespace sproto
