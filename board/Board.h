#pragma once
// The board variants behind the engine's port: each program links exactly one.

#include <memory>

#include "engine/Board.h"

namespace pidlab {

// Text shown in the board status field: "Ok!" when the open succeeded and no
// fault is known since, "Idle (…)" while the loop simulates with the board
// open, otherwise "Not ok!" followed by the reason if one is known, e.g.
// "Not ok! (no permission: see man pidlab)".
const char* BoardStatusText(int32_t open_result, BoardFault fault = BoardFault::None);

// Provided by the board variant that a program is linked with.
std::unique_ptr<Board> MakeBoard();
// Board name for the window caption, e.g. "VM110".
const char* BoardName();

}  // namespace pidlab
