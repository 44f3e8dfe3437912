/*
 * Assembles the servers dialog from four pages and gives them shared access to the model, the
 * services and the users editor. The pages take the window itself and read from it while they are
 * being built, so those members are set up first. registerSheet() links the model's showWindow
 * flag with the sheet requests and supplies the factory that makes the dialog. Failed starts pass
 * through runReportingError() to reportError(), which keeps one message box for reuse.
 */
#include "gui/servers/ServersView.h"

#include "core/app/SheetRequests.h"
#include "core/servers/FTPUsersEditor.h"
#include "core/servers/ServersModel.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/Symbols.h"
#include "gui/servers/FtpServerPage.h"
#include "gui/servers/FtpUsersPage.h"
#include "gui/servers/ServerLogPage.h"
#include "gui/servers/TftpServerPage.h"
#include "gui/window/SheetContents.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QString serversInitialTab = QStringLiteral("ftp");

namespace {

struct Tab
{
    const char* id;
    const char* symbol;
};
// The order has to match titles and pages in the constructor, which are joined to this table by
// index; the loops and tab() also count on four entries.
constexpr Tab tabs[] = {
    {"ftp", "externaldrive.connected.to.line.below"},
    {"users", "person.2"},
    {"tftp", "network"},
    {"log", "doc.text"},
};

} // namespace

ServersView::ServersView(ServersModel& model, ServersViewServices services, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_services(std::move(services))
    , m_users(new FTPUsersEditor(model, this))
{
    setObjectName(QStringLiteral("serversView"));
    setWindowTitle(tr("FTP / TFTP Server"));
    setFixedSize(860, 600);
    // Empty services get their defaults before a page can ask for them. The addresses service may
    // stay empty, as ServerStatusSection has its own fallback.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = &::chooseFolder;
    if (!m_services.openFolder)
        m_services.openFolder = [](const QUrl& folder) { openFolderInFileManager(folder.toLocalFile()); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("serversTabs"));
    m_tabs->setDocumentMode(true);
    const QString titles[] = {tr("FTP Server"), tr("FTP Users"), tr("TFTP Server"), tr("Log")};
    QWidget* pages[] = {new FtpServerPage(*this), new FtpUsersPage(*this), new TftpServerPage(*this),
                        new ServerLogPage(m_model)};
    for (int i = 0; i < 4; ++i) {
        pages[i]->setObjectName(QString::fromLatin1(tabs[i].id) + QStringLiteral("Page"));
        m_tabs->addTab(pages[i], symbolIcon(QString::fromLatin1(tabs[i].symbol)), titles[i]);
    }
    auto* tabFrame = new QVBoxLayout;
    tabFrame->setContentsMargins(14, 14, 14, 14);
    tabFrame->addWidget(m_tabs);
    column->addLayout(tabFrame, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    auto* bar = new QDialogButtonBox(this);
    bar->setContentsMargins(12, 12, 12, 12);
    QPushButton* done = bar->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(bar, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(bar);

    // Comes after the tabs are added, since setTab() selects by index; an unknown id leaves the
    // first tab selected.
    setTab(serversInitialTab);
}

ServersView::~ServersView() = default;

void ServersView::registerSheet(SheetRequests& requests, ServersModel& model, ServersViewServices services)
{
    // The first function tells whether the sheet is wanted, the second withdraws the wish by
    // clearing the flag.
    requests.setOutsideRequest(
        SheetKind::servers,
        {[&model] { return model.showWindow(); }, [&model] { model.setShowWindow(false); }});
    QObject::connect(&model, &ServersModel::showWindowChanged, &requests,
                     [&requests] { requests.outsideRequestChanged(SheetKind::servers); });
    // The factory runs after this call has returned, so it keeps its own copy of services but just
    // a reference to the model.
    SheetContents::of(requests).add(SheetKind::servers, [&model, services](QWidget* window) {
        return new ServersView(model, services, window);
    });
}

QString ServersView::tab() const
{
    const int index = m_tabs->currentIndex();
    // A tab widget without a current tab reports -1, which gives an empty id.
    return index >= 0 && index < 4 ? QString::fromLatin1(tabs[index].id) : QString();
}

void ServersView::setTab(const QString& id)
{
    for (int i = 0; i < 4; ++i)
        if (id == QLatin1String(tabs[i].id))
            m_tabs->setCurrentIndex(i);
}

void ServersView::runReportingError(const std::function<std::expected<void, BindError>()>& action)
{
    // The action must hold a callable, as calling an empty std::function throws. Success leaves an
    // earlier error text alone.
    if (const auto done = action(); !done)
        reportError(done.error().message);
}

void ServersView::reportError(const QString& text)
{
    m_error = text;
    // Made at the first failure and reused after that, so the finished connection exists once. A
    // second failure while the box is open replaces its text.
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, tr("Server"), QString(), QMessageBox::Ok, this);
        m_alert->setObjectName(QStringLiteral("serverAlert"));
        // Plain text shows characters such as "<" in a message as they are.
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setWindowModality(Qt::WindowModal);
        // OK, Escape or a close: the alert is gone and so is its text.
        connect(m_alert, &QMessageBox::finished, this, [this] { m_error.reset(); });
    }
    m_alert->setText(text);
    m_alert->open();
}
