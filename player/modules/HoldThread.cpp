#include "player/modules/HoldThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

#include "kit/kernel/event_loop.h"

void hold_main_thread(int ms) {
  if (ms <= 0) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  auto& kernel = uruzuzu::EventLoop::get();
  kernel.hold();
  {
    QEventLoop wait;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &wait, &QEventLoop::quit);
    end.start(ms);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  kernel.release();
}
