#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tessaline {

// While it lives, a window paints at most once per refresh of its screen. Every repaint is held
// back; the window's state is painted when the work calls paintIfDue() and a refresh has come
// since the last paint (at once the first time), or by a timer when no such call comes, and
// when the pacer ends. Long work that lets pending events through after every small step would
// otherwise spend more time painting than working, for frames no screen can show.
class FramePacer : public QObject {
public:
    explicit FramePacer(QWidget* window);
    ~FramePacer() override;

    // The work's state is complete: paints what is held back if a refresh is due.
    void paintIfDue();
    // The work is about to stay on one state for longer than a refresh: paints it now.
    void paintNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool due() const;
    void takeInQueuedRequests();
    void paintHeldBack();

    QPointer<QWidget> window_;
    qint64 frameNanoseconds_;
    QElapsedTimer sincePaint_;
    QTimer due_;
    bool heldBack_ = false;
    bool lettingThrough_ = false;
};

}  // namespace tessaline
