#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers every window of class W that becomes visible while the responder lives. Modal
// windows run their own event loop, so the answer comes from a timer of the test.
template <class W>
class ModalResponder {
public:
    explicit ModalResponder(std::function<void(W*)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { look(); });
        poll_.start(5);
    }

    // How many windows were answered.
    int shown() const { return int(seen_.size()); }

private:
    void look()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* w = qobject_cast<W*>(top);
            if (!w || !w->isVisible() || w->isClosed() || seen_.contains(w))
                continue;
            seen_ << w;
            answer_(w);
        }
    }

    std::function<void(W*)> answer_;
    QList<QPointer<W>> seen_;
    QTimer poll_;
};
