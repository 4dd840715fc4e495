#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tessaline {

// The mouse pointer a window shows: the default arrow, the busy hourglass while a command works,
// or the window's custom pointer (the hand over push buttons). The hover rules change it only
// while the window is not busy.
class WindowPointer {
public:
    enum class Kind { Default, Busy, Custom };

    explicit WindowPointer(QWidget* window) : window_(window) {}
    ~WindowPointer();

    // The picture of the custom pointer; without one the custom pointer is a plain arrow.
    void setCustomPicture(const QCursor& picture) {
        picture_ = picture;
        hasPicture_ = true;
    }
    bool hasCustomPicture() const { return hasPicture_; }

    void set(Kind kind);
    Kind kind() const { return kind_; }
    bool isBusy() const { return kind_ == Kind::Busy; }

    // The pointer moved over a push button, or over the window's background, a frame, a text
    // box or the list.
    void overButton() {
        if (!isBusy()) set(Kind::Custom);
    }
    void overBackground() {
        if (!isBusy()) set(Kind::Default);
    }

    // Sends the hover events of a control to these rules.
    void watchButton(QWidget* button);
    void watchBackground(QWidget* control);

private:
    QPointer<QWidget> window_;
    Kind kind_ = Kind::Default;
    QCursor picture_;
    bool hasPicture_ = false;
    bool overrideActive_ = false;
};

}  // namespace tessaline
