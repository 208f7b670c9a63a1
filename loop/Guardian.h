#pragma once
// The guardian for the deaths that run no code of ours (SIGKILL, a crash):
// a process forked from the program at its start that holds the read end of
// a pipe. When the pipe closes, the program is gone; without the program's
// word that it left the board at 0 V, the guardian opens the board itself,
// sets 0 V and exits. It acts only once the program is gone, so the board
// is free for it to claim.
//
// What it cannot cover: a frozen computer or a dead USB host; there only a
// watchdog relay on the process side (the lab's hardware safety layer) helps.

#include <functional>
#include <memory>

#include "engine/Board.h"

namespace pidlab {

// Forks the guardian; `make_board` runs in the guardian only, after the
// program is gone (a USB context does not survive a fork, so the board is
// made there). Call first thing in main, before any thread exists: the
// guardian keeps only what the program had then. False when no guardian runs.
bool StartGuardian(std::function<std::unique_ptr<Board>()> make_board);

// The program has left the board at 0 V: the guardian need not act. Async-
// signal-safe; does nothing when no guardian runs.
void ReleaseGuardian();

}  // namespace pidlab
