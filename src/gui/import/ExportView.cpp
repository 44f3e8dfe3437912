#include "gui/import/ExportView.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/bars/CheatStore.h"
#include "core/platform/AtomicFile.h"
#include "gui/import/FilePicker.h"
#include "gui/window/SheetContents.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ExportView::ExportView(Services services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("exportView"));
    setWindowTitle(QStringLiteral("Export / Back Up"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Export / Back Up"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Saves a .vornhelm file you can keep as a backup, move to a new computer, "
                       "or open in Vornhelm for Windows. Passwords are never included."));
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);

    const auto own = std::count_if(m_services.cheats.sheets().begin(), m_services.cheats.sheets().end(),
                                   [](const CheatSheet& s) { return !s.starter; });
    const auto box = [&](const QString& label, qsizetype count, const char* name) {
        auto* check = new QCheckBox(label + QString::number(count) + u')');
        check->setObjectName(QString::fromLatin1(name));
        check->setChecked(true);
        connect(check, &QCheckBox::toggled, this, &ExportView::refresh);
        column->addWidget(check);
        return check;
    };
    m_sessions = box(QStringLiteral("Sessions and folders ("), m_services.sessions.sessions().size(),
                     "exportSessions");
    m_commands = box(QStringLiteral("Commands ("), m_services.commands.commands().size(), "exportCommands");
    m_bars = box(QStringLiteral("Button bars ("), m_services.bars.bars().size(), "exportBars");
    m_cheats = box(QStringLiteral("My cheat sheets ("), own, "exportCheats");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("exportCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_export = new QPushButton(QStringLiteral("Export…"));
    m_export->setObjectName(QStringLiteral("exportExport"));
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &ExportView::buildBackup);
    buttons->addWidget(m_export);
    column->addLayout(buttons);
    refresh();
}

BackupKinds ExportView::kinds() const
{
    return {m_sessions->isChecked(), m_commands->isChecked(), m_bars->isChecked(), m_cheats->isChecked()};
}

void ExportView::refresh()
{
    const BackupKinds k = kinds();
    m_export->setEnabled(k.sessions || k.commands || k.bars || k.cheats);
}

void ExportView::buildBackup()
{
    const QJsonObject backup
        = backupObject(kinds(), m_services.sessions.sessions(), m_services.commands.commands(),
                       m_services.bars.bars(), m_services.cheats.sheets());
    const auto text = backupText(m_services.scripts, backup);
    if (!text) {
        fail(text.error());
        return;
    }
    const QString path = m_services.picker.saveFile(this, QStringLiteral("Export / Back Up"),
                                                    backupFileName(m_services.now()), QString());
    if (path.isEmpty())
        return;
    QString error;
    if (!writeFileAtomically(path, text->toUtf8(), &error)) {
        fail(error);
        return;
    }
    accept();
}

void ExportView::fail(const QString& reason)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export / Back Up"),
                                  QStringLiteral("The backup couldn’t be saved: %1").arg(reason),
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("exportAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void ExportView::registerSheet(SheetRequests& requests, std::function<Services()> services)
{
    SheetContents::of(requests).add(SheetKind::exportData, [services = std::move(services)](QWidget* window) {
        return new ExportView(services(), window);
    });
}
