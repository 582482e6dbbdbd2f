#pragma once

// The platform's side of a spin edit: Qt's spin box, drawn and announced as the platform's own,
// following the rules of the spin edit it shows. The box keeps no value of its own: it reads
// and writes its value through those rules, so a value set by a screen reader, a wheel notch or
// an arrow goes through the same bounds and raises the same OnChange as one the program writes.

#include <QAbstractSpinBox>
#include <QStyle>
#include <QTimer>
#include <string_view>

// The text of a QString as the spin edit's text rules read it.
inline std::u16string_view TextView(const QString& Text) {
    return {reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())};
}

// The rules a spin box follows, laid down by the spin edit it shows.
class TSpinRules {
public:
    // The value the box's text reads as, and writing one within the bounds.
    virtual int Value() const = 0;
    virtual void SetValue(int Value) = 0;
    virtual int MinValue() const = 0;
    virtual int MaxValue() const = 0;
    virtual int Increment() const = 0;
    // The value Steps increments away from the one shown, within the bounds; stepping to it.
    virtual int SteppedValue(int Steps) const = 0;
    virtual void Step(int Steps) = 0;
    // The user left the field.
    virtual void CheckBoundsOnExit() = 0;
    // The text changed, however it did.
    virtual void TextChanged() = 0;

protected:
    ~TSpinRules() = default;
};

class TSpinBox : public QAbstractSpinBox {
    Q_OBJECT
    // Read and written by Qt's accessible spin box, which screen readers see. The value is a
    // double, as a screen reader writes it, so that Qt hands it over unconverted: its own
    // conversion to int overflows beyond the int range.
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
    Q_PROPERTY(int stepSize READ stepSize)

public:
    explicit TSpinBox(QWidget* Parent);

    // The rules the box follows; null once its spin edit is being destroyed, from when on the
    // box does nothing on its own.
    void SetRules(TSpinRules* Rules);

    double value() const;
    // Rounded to the nearest integer (halves away from zero), held within the int range, then
    // written as the program writes Value; NaN is ignored.
    void setValue(double Value);
    // The bounds in effect: the whole integer range when the spin edit has none.
    int minimum() const;
    int maximum() const;
    int stepSize() const;

    QLineEdit* Field() const { return lineEdit(); }
    // Shows Text as the program writes it: no rule of typing applies, and nothing beeps.
    void SetText(const QString& Text);
    // Where the style draws Arrow (SC_SpinBoxUp or SC_SpinBoxDown), in the box's coordinates.
    QRect ArrowRect(QStyle::SubControl Arrow) const;

    void stepBy(int Steps) override;
    // Typed and pasted text alike: only what the key filter lets through may go in. Text set
    // straight into the text field, past this check, as a screen reader's editable-text
    // interface sets it, is held to the same rule when it arrives (see TextChanged).
    QValidator::State validate(QString& Input, int& Position) const override;
    // The text stays as typed until the focus leaves; the spin edit rewrites it then.
    void fixup(QString&) const override {}

protected:
    StepEnabled stepEnabled() const override;
    void initStyleOption(QStyleOptionSpinBox* Option) const override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QStyle::SubControl ControlAt(const QPoint& Position) const;
    void TextChanged();
    void Repeat();
    void Release();

    TSpinRules* rules_ = nullptr;
    // The arrow held down with the mouse. Not Qt's own click repeat: its coarse timer may fire a
    // little early, and a held arrow repeats 400 ms after the press, then every 100 ms.
    QStyle::SubControl held_ = QStyle::SC_None;
    QTimer repeat_;
    bool typing_ = false;   // a key the filter let through is being typed
    bool keying_ = false;   // a key press is being handled; what it types is validated
    bool writing_ = false;  // the program is writing the text
    bool refusing_ = false; // a text set past the rules is being taken back
    QString accepted_;      // the text as the rules last let it be
    int announced_ = 0;     // the value screen readers were last told of
};
