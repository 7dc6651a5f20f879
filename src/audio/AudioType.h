#pragma once
// What kind of place a sound on a scene object belongs to.

#include <cstdint>

enum class AudioType : int32_t { Default = 0, Zone = 1, Shop = 2, TicketOffice = 3 };
