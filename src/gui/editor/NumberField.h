#pragma once

#include <QLineEdit>
#include <QLocale>

#include <optional>

// A field for one number in the user's locale without digit grouping (5900, not 5,900; -5,5 under a
// decimal comma). Every keystroke that leaves a number the field accepts reports it; text that does
// not parse reports nothing, and the stored value shows again once editing ends. While the field has
// the focus, the value shown is left to the user's typing.
//
// Main thread; views put the model's value in with setValue and follow `valueEdited`.
class NumberField : public QLineEdit
{
    Q_OBJECT
public:
    enum class Kind {
        whole,
        decimal
    };

    explicit NumberField(QWidget* parent = nullptr, Kind kind = Kind::whole);

    // The user's locale, writing numbers without digit grouping.
    static QLocale numberLocale();
    // The text's number, trimmed of spaces; none when it is not one of this kind.
    std::optional<double> parse(const QString& text) const;
    QString format(double value) const;

    // Values below the minimum are refused like text that is no number.
    void setMinimum(double minimum) { m_minimum = minimum; }
    double value() const { return m_value; }
    void setValue(double value);

Q_SIGNALS:
    void valueEdited(double value);

private:
    void showValue();

    Kind m_kind;
    double m_value = 0;
    std::optional<double> m_minimum;
};
