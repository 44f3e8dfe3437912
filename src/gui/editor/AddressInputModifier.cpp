/*
 * Wraps a line edit with an input filter and a delayed validity warning. Typing passes through the
 * filter, which may rewrite the field, and then leaves as the edited signal; every text change,
 * typed or set by code, also clears the warning and restarts a single-shot timer. When the timer
 * runs out, a host field is checked and the warning row shown or hidden. Subnet fields are
 * filtered by their own rule and are not checked.
 */
#include "gui/editor/AddressInputModifier.h"

#include "core/model/HostAddress.h"
#include "gui/platform/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

AddressInputModifier::AddressInputModifier(QLineEdit* field, bool subnet, QWidget* parent)
    : QWidget(parent)
    , m_field(field)
    , m_subnet(subnet)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_field->setParent(this);
    column->addWidget(m_field);

    m_warningRow = new QWidget(this);
    m_warningRow->setObjectName(QStringLiteral("addressWarning"));
    auto* row = new QHBoxLayout(m_warningRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const int iconSize = QFontMetrics(caption).height();
    auto* icon = new QLabel(m_warningRow);
    icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(iconSize, iconSize));
    m_warningText = new QLabel(m_warningRow);
    m_warningText->setFont(caption);
    m_warningText->setTextFormat(Qt::PlainText);
    QPalette red = m_warningText->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    m_warningText->setPalette(red);
    row->addWidget(icon);
    row->addWidget(m_warningText, 1);
    column->addWidget(m_warningRow);
    m_warningRow->hide();

    m_check.setSingleShot(true);
    m_check.setInterval(checkDelayMs);
    connect(&m_check, &QTimer::timeout, this, &AddressInputModifier::check);
    connect(m_field, &QLineEdit::textEdited, this, &AddressInputModifier::filterTyped);
    connect(m_field, &QLineEdit::textChanged, this, &AddressInputModifier::checkLater);
}

void AddressInputModifier::setText(const QString& text)
{
    // Setting the same text again would move the cursor to the end, which matters when a view
    // writes back what was just typed.
    if (m_field->text() != text)
        m_field->setText(text);
}

void AddressInputModifier::filterTyped(const QString& text)
{
    const QString kept = filterAddressInput(text, m_subnet);
    if (kept != text) {
        // The cursor stays after the same kept characters.
        const int cursor
            = int(filterAddressInput(QStringView(text).first(m_field->cursorPosition()), m_subnet).size());
        // setText sends textChanged but not textEdited, so this method does not run again for its
        // own correction.
        m_field->setText(kept);
        m_field->setCursorPosition(cursor);
    }
    setWarning(std::nullopt);
    Q_EMIT edited(kept);
}

void AddressInputModifier::checkLater()
{
    // Any change hides the warning at once; the check waits for the next pause.
    setWarning(std::nullopt);
    // A hidden field starts no check; showEvent starts one when it appears.
    if (!m_subnet && isVisible())
        m_check.start();
}

void AddressInputModifier::check()
{
    if (!m_subnet)
        setWarning(hostAddressWarning(m_field->text()));
}

void AddressInputModifier::setWarning(std::optional<QString> warning)
{
    // An unchanged warning leaves the row alone, so the frequent clearing while typing causes no
    // layout work.
    if (warning == m_warning)
        return;
    m_warning = std::move(warning);
    m_warningText->setText(m_warning.value_or(QString()));
    m_warningRow->setVisible(m_warning.has_value());
}

void AddressInputModifier::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A field shown with an invalid text says so after the same pause.
    setWarning(std::nullopt);
    if (!m_subnet)
        m_check.start();
}

void AddressInputModifier::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_check.stop();
}
