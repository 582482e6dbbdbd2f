#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* AnnouncerAccessible(const QString&, QObject* Object) {
    auto* announcer = dynamic_cast<TAnnouncer*>(Object);
    return announcer ? new QAccessibleWidget(announcer, QAccessible::Notification) : nullptr;
}

} // namespace

TAnnouncer::TAnnouncer(QWidget* Form) : QWidget(Form) {
    static const bool accessible = (QAccessible::installFactory(AnnouncerAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
    hide();
}

void TAnnouncer::Announce(const QString& Text) {
    // A screen reader speaks a notification as it starts showing: hidden first, so that the same
    // words said twice in a row are spoken twice.
    hide();
    setAccessibleName(Text);
    show();
}
