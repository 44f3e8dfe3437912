/*
 * Keeps the last accepted number in m_value apart from the text on screen, so half-typed or
 * refused text never replaces it. Typing goes through parse() to m_value and valueEdited;
 * showValue() goes the other way.
 */
#include "gui/editor/NumberField.h"

#include <cmath>

NumberField::NumberField(QWidget* parent, Kind kind)
    : QLineEdit(parent)
    , m_kind(kind)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<double> number = parse(text);
        if (!number)
            return;
        m_value = *number;
        Q_EMIT valueEdited(*number);
    });
    connect(this, &QLineEdit::editingFinished, this, &NumberField::showValue);
    showValue();
}

QLocale NumberField::numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

std::optional<double> NumberField::parse(const QString& text) const
{
    bool ok = false;
    const QLocale locale = numberLocale();
    const QString trimmed = text.trimmed();
    // toInt refuses fractions and numbers outside the int range, so a whole field accepts 5900 but
    // not 59.5.
    const double number
        = m_kind == Kind::whole ? double(locale.toInt(trimmed, &ok)) : locale.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number) || (m_minimum && number < *m_minimum))
        return std::nullopt;
    return number;
}

QString NumberField::format(double value) const
{
    // The cast drops a fraction: 5.9 set from outside shows as 5.
    if (m_kind == Kind::whole)
        return numberLocale().toString(qint64(value));
    return numberLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

void NumberField::setValue(double value)
{
    m_value = value;
    if (!hasFocus())
        showValue();
}

void NumberField::showValue()
{
    const QString text = format(m_value);
    if (this->text() != text)
        setText(text);
}
