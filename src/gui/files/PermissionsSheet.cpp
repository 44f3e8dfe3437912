/*
 * Keeps one number, m_mode, behind three views of the same permissions: nine checkboxes, an octal
 * field and a text form. A toggled box or an edited field works out a new number and passes it to
 * setMode, which redraws all three views without setting off their handlers again. Clicking Apply
 * hands the number to the caller's callback and then accepts the dialog.
 */
#include "gui/files/PermissionsSheet.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A box's bit is its column bit shifted by its row: Owner and Read give 4 << 6 = 0400, Group and
// Execute give 1 << 3 = 010.
constexpr int rowShifts[3] = {6, 3, 0};
constexpr quint32 columnBits[3] = {4, 2, 1};
} // namespace

PermissionsSheet::PermissionsSheet(const RemoteEntry& entry, std::function<void(quint32)> apply,
                                   QWidget* parent)
    : QDialog(parent)
    , m_entry(entry)
    , m_apply(std::move(apply))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    setWindowTitle(tr("Permissions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(tr("Permissions for \u201C") + entry.name + QStringLiteral("\u201D"), this);
    // The name comes from the entry, so markup characters in it must show literally.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    const QString columns[3] = {tr("Read"), tr("Write"), tr("Execute")};
    const QString rows[3] = {tr("Owner"), tr("Group"), tr("Others")};
    for (int column = 0; column < 3; ++column) {
        auto* label = new QLabel(columns[column], this);
        label->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(label, 0, column + 1);
    }
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(rows[row], this), row + 1, 0);
        for (int column = 0; column < 3; ++column) {
            auto* box = new QCheckBox(this);
            box->setAccessibleName(rows[row] + QLatin1Char(' ') + columns[column]);
            const quint32 bit = columnBits[column] << rowShifts[row];
            // Changes one bit and keeps the others: ticking Group Execute on 0644 gives 0654.
            connect(box, &QCheckBox::toggled, this,
                    [this, bit](bool on) { setMode(on ? m_mode | bit : m_mode & ~bit); });
            m_boxes[row * 3 + column] = box;
            grid->addWidget(box, row + 1, column + 1);
        }
    }
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);

    auto* octalRow = new QHBoxLayout;
    octalRow->addWidget(new QLabel(tr("Octal"), this));
    m_octal = new QLineEdit(this);
    m_octal->setObjectName(QStringLiteral("octalField"));
    m_octal->setFixedWidth(60);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_octal->setFont(fixed);
    m_modeText = new QLabel(this);
    m_modeText->setObjectName(QStringLiteral("modeText"));
    m_modeText->setFont(fixed);
    m_modeText->setForegroundRole(QPalette::PlaceholderText);
    octalRow->addWidget(m_octal);
    octalRow->addWidget(m_modeText);
    octalRow->addStretch();
    layout->addLayout(octalRow);
    connect(m_octal, &QLineEdit::textEdited, this, &PermissionsSheet::octalEdited);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* applyButton = new QPushButton(tr("Apply"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    // An auto-default button would take Return while it has the focus; with this off, Return stays
    // with Apply.
    cancel->setAutoDefault(false);
    applyButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, [this] {
        if (m_apply)
            m_apply(m_mode & 07777);
        accept();
    });

    // Comes last because setMode writes to the boxes, the field and the label, which must exist by
    // then.
    setMode(entry.permissions & 07777);
}

void PermissionsSheet::setMode(quint32 mode)
{
    m_mode = mode;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QCheckBox* box = m_boxes[row * 3 + column];
            // Without the blocker, setChecked would emit toggled and re-enter setMode from inside
            // this loop.
            const QSignalBlocker quiet(box);
            box->setChecked(mode & (columnBits[column] << rowShifts[row]));
        }
    }
    const QString octal = QString::number(mode & 0777, 8);
    // The field is left alone while it reads as the same number ("0644" stays as typed).
    bool ok = false;
    QString typed = m_octal->text();
    if (typed.startsWith(QLatin1Char('+')))
        typed.remove(0, 1);
    // toUInt gives 0 for an empty or unreadable field, which equals mode 000, so `ok` has to be
    // tested as well.
    if (typed.toUInt(&ok, 8) != (mode & 0777) || !ok)
        m_octal->setText(octal);
    // The 0xF000 bits come from the entry, since m_mode lost them to the 07777 mask.
    m_modeText->setText(unixModeString((mode & 0777) | (m_entry.permissions & 0xF000)));
}

// Runs on typing but not on setText, so setMode's own write to the field does not come back here.
// Refused input leaves m_mode and the boxes as they were.
void PermissionsSheet::octalEdited(const QString& text)
{
    QString digits = text;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 8);
    if (!ok || value > 0777)
        return;
    // The field covers the low nine bits only: typing "644" over 04755 gives 04644.
    setMode((m_mode & 07000) | value);
}
