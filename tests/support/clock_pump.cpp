#include "support/clock_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "support/test_support.h"

namespace qvtest {

void ClockPump::step(qint64 ms) const {
  if (steps_.busy) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;  // bounds each wait for the next event
    wake.start(10);
    while (steps_.busy() && waited.elapsed() < 30'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  if (steps_.ioSliceMs > 0) {
    // Waits in the event loop rather than spinning it, so that the other
    // process gets the processor meanwhile (on two cores it shares one).
    QEventLoop loop;
    QTimer::singleShot(steps_.ioSliceMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  clock_.advance(ms);
  processEvents(steps_.rounds);
}

void ClockPump::advance(qint64 ms, qint64 stepMs) const {
  for (qint64 done = 0; done < ms; done += stepMs) step(qMin(stepMs, ms - done));
}

bool ClockPump::advanceUntil(const std::function<bool()>& done, qint64 maxMs) const {
  for (qint64 t = 0; t < maxMs && !done(); t += steps_.stepMs) step(steps_.stepMs);
  return done();
}

void ClockPump::flush(int times) const {
  for (int i = 0; i < times; ++i) step(0);
}

}  // namespace qvtest
