/*
 * Hover filters on watched controls call back into WindowPointer, which sets the window's cursor;
 * the busy state instead pushes one application-wide override cursor, and overrideActive_ keeps
 * that push and its pop to one each.
 */
#include "shell/ui/window_pointer.h"

#include <QApplication>
#include <QEvent>

namespace tessaline {
namespace {

// Calls back on every pointer movement into or over one control.
class HoverFilter : public QObject {
public:
    HoverFilter(QObject* parent, std::function<void()> onHover)
        : QObject(parent), onHover_(std::move(onHover)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove ||
            event->type() == QEvent::HoverMove) {
            onHover_();
        }
        // Returning false lets the control handle the event as usual.
        return false;
    }

private:
    std::function<void()> onHover_;
};

}  // namespace

WindowPointer::~WindowPointer() {
    // A still-active override is popped so the hourglass does not outlive this object.
    if (overrideActive_) QApplication::restoreOverrideCursor();
}

void WindowPointer::set(Kind kind) {
    kind_ = kind;
    // The hourglass shows over the whole window, whatever control is under the pointer.
    if (kind == Kind::Busy && !overrideActive_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        overrideActive_ = true;
    } else if (kind != Kind::Busy && overrideActive_) {
        QApplication::restoreOverrideCursor();
        overrideActive_ = false;
    }
    // The QPointer is null once the window is destroyed, and then only the override is handled.
    if (!window_) return;
    if (kind == Kind::Custom) {
        window_->setCursor(hasPicture_ ? picture_ : QCursor(Qt::ArrowCursor));
    } else if (kind == Kind::Default) {
        window_->unsetCursor();
    }
}

void WindowPointer::watchButton(QWidget* button) {
    button->setMouseTracking(true);
    // The filter is parented to the control, but the lambda captures this, so this object must
    // outlive the controls it watches.
    button->installEventFilter(new HoverFilter(button, [this] { overButton(); }));
}

void WindowPointer::watchBackground(QWidget* control) {
    control->setMouseTracking(true);
    control->installEventFilter(new HoverFilter(control, [this] { overBackground(); }));
}

}  // namespace tessaline
