#pragma once

// What a form says to a screen reader of its own accord, wherever the keyboard focus is: a
// notification, as the desktop's own notices are, which a screen reader speaks when it appears.
// It shows nothing on screen (no size to speak of, draws nothing, takes neither the focus nor the
// mouse), so the window looks and behaves as before; to a screen reader it is an object of the
// notification role, named by what it says, that appears anew with every announcement.

#include <QWidget>

class TAnnouncer : public QWidget {
public:
    explicit TAnnouncer(QWidget* Form);

    // Runs on the GUI thread. Each call is spoken once, the same words again too.
    void Announce(const QString& Text);
};
