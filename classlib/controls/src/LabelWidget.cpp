#include "LabelWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// A label as Qt's own accessibility for labels shows it (static text, named by its text unless
// it has a name of its own, labelling the control it is the caption of), with a press while a
// click does something.
class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabelWidget& Label)
        : QAccessibleWidget(&Label, QAccessible::StaticText) {}

    QString text(QAccessible::Text Kind) const override {
        if (Kind != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
            return QAccessibleWidget::text(Kind);
        }
        QString name = Label().text();
        if (Label().buddy()) {
            // The caption of a control marks its shortcut with "&", which is not shown.
            static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
            name.replace(mnemonic, QStringLiteral("\\1"));
        }
        return name;
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation Match) const override {
        auto found = QAccessibleWidget::relations(Match);
        if (Match & QAccessible::Labelled) {
            if (QAccessibleInterface* control =
                    QAccessible::queryAccessibleInterface(Label().buddy())) {
                found.append({control, QAccessible::Labelled});
            }
        }
        return found;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Pressable()) {
            names << pressAction();
        }
        return names;
    }

    QString localizedActionDescription(const QString& Action) const override {
        if (Action == pressAction() && !Label().PressDescription().isEmpty()) {
            return Label().PressDescription();
        }
        return QAccessibleWidget::localizedActionDescription(Action);
    }

    void doAction(const QString& Action) override {
        if (Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
        } else if (Pressable()) {
            Label().Press();
        }
    }

private:
    TLabelWidget& Label() const { return static_cast<TLabelWidget&>(*widget()); }
    bool Pressable() const { return widget()->isEnabled() && Label().Clickable(); }
};

// Asked for each class of an object, its own first; a label of ours has no class of its own
// (no Q_OBJECT), so it is asked as a QLabel.
QAccessibleInterface* LabelAccessibleFactory(const QString&, QObject* Object) {
    if (auto* label = dynamic_cast<TLabelWidget*>(Object)) {
        return new TLabelAccessible(*label);
    }
    return nullptr;
}

} // namespace

TLabelWidget::TLabelWidget(QWidget* Parent, std::function<void()> Clicked,
                           std::function<bool()> Clickable)
    : QLabel(Parent), clicked_(std::move(Clicked)), clickable_(std::move(Clickable)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(LabelAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

void TLabelWidget::Press() {
    if (clicked_) {
        clicked_(); // last: a handler may do anything, even free the label
    }
}

void TLabelWidget::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(Event);
        return;
    }
    // Taken, so that the press does not pass on to the window under the label.
    Event->accept();
    pressed_ = true;
}

void TLabelWidget::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
    pressed_ = false;
    // A button slid off the label before it came up is no click, as on a push button.
    if (rect().contains(Event->position().toPoint())) {
        Press();
    }
}
