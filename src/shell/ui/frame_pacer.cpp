#include "shell/ui/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

// The time between two refreshes of the window's screen. A rate below 24 Hz is no screen's own
// (an unknown rate comes as 0): 60 Hz is taken then.
qint64 FrameNanoseconds(const QWidget* window) {
    const QScreen* screen = window->screen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    return static_cast<qint64>(std::llround(1e9 / (rate >= 24 ? rate : 60.0)));
}

}  // namespace

FramePacer::FramePacer(QWidget* window)
    : window_(window), frameNanoseconds_(FrameNanoseconds(window)) {
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &FramePacer::paintHeldBack);
    window->installEventFilter(this);
}

FramePacer::~FramePacer() {
    due_.stop();
    if (!window_) return;
    takeInQueuedRequests();
    window_->removeEventFilter(this);
    paintHeldBack();
}

bool FramePacer::due() const {
    return !sincePaint_.isValid() || sincePaint_.nsecsElapsed() >= frameNanoseconds_;
}

void FramePacer::paintIfDue() {
    if (due()) paintNow();
}

void FramePacer::paintNow() {
    if (!window_) return;
    takeInQueuedRequests();
    paintHeldBack();
}

void FramePacer::takeInQueuedRequests() {
    // A repaint asked for with QWidget::update() waits in the event queue until the next pass.
    QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || watched != window_ || lettingThrough_)
        return false;
    // Held even when a refresh is due: a repaint asked for at once (QWidget::repaint) would show
    // a state still being changed. The window keeps what is to be painted, and asks again only
    // once this request is served.
    if (!heldBack_) {
        heldBack_ = true;
        const qint64 wait =
            sincePaint_.isValid()
                ? std::max<qint64>(0, frameNanoseconds_ - sincePaint_.nsecsElapsed())
                : 0;
        due_.start(static_cast<int>((wait + 999999) / 1000000));
    }
    return true;
}

void FramePacer::paintHeldBack() {
    if (!heldBack_ || !window_) return;
    heldBack_ = false;
    due_.stop();
    sincePaint_.start();
    lettingThrough_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    lettingThrough_ = false;
}

}  // namespace tessaline
