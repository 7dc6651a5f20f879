#pragma once
// sproto::CompileSchema: sproto's schema language to the schema binary that core.newproto
// loads (the format is described in Schema.h).
//
//   .Person {                       # a type; nested types are named Person.PhoneNumber
//       name 0 : string             # field: name, tag, type
//       phone 1 : *PhoneNumber      # array
//       .PhoneNumber { number 0 : string  type 1 : integer }
//   }
//   .Book { people 0 : *Person(name)  price 1 : integer(2)  blob 2 : binary  ratio 3 : double }
//   login 1 { request { user 0 : string } response Person }   # inline types login.request
//   bye 2 { response nil }
//
// Types are numbered in byte order of their full names, fields and protocols are sorted by
// tag. A field type name is looked up in the enclosing type, then outward, then globally.

#include <string>
#include <string_view>

namespace sproto {

// Throws std::runtime_error("line N: ...") on a malformed or inconsistent schema.
std::string CompileSchema(std::string_view text);

}  // namespace sproto
