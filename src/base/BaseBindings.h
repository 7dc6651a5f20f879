#pragma once
// Registers the base library types for scripts under CS.Base (see README.md beside this
// file): Object, DateTimeOffset, MemoryStream, IntList, XmlDocument, XmlNode, XmlAttribute,
// XmlReader and their enumerations. The date-time itself is CS.DateTime (BindCommon).

namespace luabind {
class State;
}

void BindBase(luabind::State& lua);
