#pragma once
// Real-time priority for the loop thread through the desktop's RealtimeKit
// service, for a user without the right to ask for it directly: the service
// grants SCHED_FIFO to a thread of a process that limits its real-time CPU
// time (RLIMIT_RTTIME), as audio servers ask for theirs. The call is
// asynchronous: the window never waits for the bus.

#include <sys/types.h>

#include <functional>

class QObject;

// The priority asked of the service: its default maximum.
inline constexpr int kRealtimeKitPriority = 20;

// Asks for `priority` for thread `tid` of this
// process; `granted` runs on the calling thread's event loop once the service
// said yes. Nothing happens when there is no system bus or no service.
void AskRealtimeKit(pid_t tid, int priority, QObject* context, std::function<void()> granted);
