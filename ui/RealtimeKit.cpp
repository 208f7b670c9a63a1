#include "ui/RealtimeKit.h"

#include <sys/resource.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char* const kService = "org.freedesktop.RealtimeKit1";
const char* const kPath = "/org/freedesktop/RealtimeKit1";

// The service refuses a process whose real-time threads could run without
// blocking for longer than its limit (200 ms by default); the loop blocks
// every period, so 100 ms of busy CPU time means a runaway thread.
constexpr rlim_t kRtTimeLimitUs = 100000;

}  // namespace

void AskRealtimeKit(pid_t tid, int priority, QObject* context, std::function<void()> granted) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || tid <= 0) return;
  rlimit limit{kRtTimeLimitUs, kRtTimeLimitUs};
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return;

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "MakeThreadRealtime");
  call << static_cast<quint64>(tid) << static_cast<quint32>(priority);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [granted = std::move(granted)](QDBusPendingCallWatcher* w) {
                     if (!QDBusPendingReply<>(*w).isError()) granted();
                     w->deleteLater();
                   });
}
