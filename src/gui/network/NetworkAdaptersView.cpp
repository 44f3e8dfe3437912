/*
 * Builds the adapter window: a list on the left and, for the chosen adapter, its status, IPv4
 * settings, saved profiles and a ping tool. NetworkModel holds the data; its change signals drive
 * the rebuild and update methods, and user actions go back to it with a callback that reloads the
 * fields. The selection is kept as an adapter name, not a row, so it outlasts a rebuild of the
 * list. A flag mutes the list's selection handler while code changes the rows. The model is held
 * by reference and must outlive the view.
 */
#include "gui/network/NetworkAdaptersView.h"

#include "core/model/TextTrim.h"
#include "core/network/IPv4Text.h"
#include "core/network/NetworkModel.h"
#include "gui/platform/Symbols.h"
#include "gui/window/WindowRegistry.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Extra item data that rebuildRows stores and the delegate paints. The adapter's name itself sits
// in the display role, which also serves as the key for finding a row again.
enum Role {
    captionRole = Qt::UserRole + 1,
    dotRole,
};
// Stored in dotRole as an int and cast back when painting, so both sides must use this enum.
enum class Dot {
    disabled,
    linked,
    unlinked
};

// Fills the mask field at the start and whenever an adapter reports no mask of its own.
const QString defaultMask = QStringLiteral("255.255.255.0");

QString rowCaption(const NetService& service)
{
    if (!service.ip.isEmpty())
        return service.ip + QStringLiteral(" · ")
            + (service.dhcp ? QStringLiteral("DHCP") : QStringLiteral("Static"));
    if (service.linkUp)
        return QStringLiteral("No address");
    if (service.disabled)
        return QStringLiteral("Disabled");
    return QStringLiteral("Not connected");
}

QColor dotColour(Dot dot, const QPalette& palette)
{
    switch (dot) {
    case Dot::disabled:
        return palette.color(QPalette::PlaceholderText);
    case Dot::linked:
        return QColor(0x34, 0xc7, 0x59);
    case Dot::unlinked: {
        QColor red(0xff, 0x3b, 0x30);
        red.setAlphaF(0.8F);
        return red;
    }
    }
    // Reached only by a value outside the enum, and gives an invalid colour.
    return {};
}

// A row: the coloured dot, the adapter's name and a caption line under it.
class ServiceRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Must agree with paint: 12 is the 6 pixels cut from the top and from the bottom there, and 1
    // is the gap between the two lines. The smaller font uses the same 0.85 factor in both places,
    // so a change to one needs the other, or the caption gets clipped.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        return {200, option.fontMetrics.height() + QFontMetrics(small).height() + 1 + 12};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws only the row's background and selection from this copy. Its text and
        // icon are emptied after initStyleOption has filled them in, otherwise the name would
        // appear twice, once from the style and once from the code below.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = {};
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        const bool chosen = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(dotColour(static_cast<Dot>(index.data(dotRole).toInt()), palette));
        // The integer centre of a rectangle is rounded down, and 3.5 makes up for that on odd
        // heights. For a box with top 0 and height 31, center().y() is 15, so the dot runs from
        // 11.5 to 19.5, around the exact middle 15.5.
        painter->drawEllipse(QRectF(box.left(), box.center().y() - 3.5, 8, 8));

        // The text starts 16 pixels in: 8 for the dot and 8 of space after it.
        const QRect text = box.adjusted(16, 0, 0, 0);
        painter->setPen(palette.color(chosen ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const int nameHeight = option.fontMetrics.height();
        painter->drawText(QRect(text.left(), text.top(), text.width(), nameHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, text.width()));
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(chosen ? palette.color(QPalette::HighlightedText)
                               : palette.color(QPalette::PlaceholderText));
        const QFontMetrics smallMetrics(small);
        painter->drawText(
            QRect(text.left(), text.top() + nameHeight + 1, text.width(), smallMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(index.data(captionRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

// The format is set before the text, so names and output from the system are never read as rich
// text. A name such as "<b>x</b>" appears letter by letter.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Picks its colour by palette role rather than by a fixed value, so it follows a change of
// palette.
QLabel* secondaryLabel(const QString& text)
{
    auto* label = plainLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// Without a colour the label takes the parent's placeholder colour, or that of its own palette
// when it has no parent. The colour is written into the label's palette, so a later call has to
// pass no colour to get back to the grey.
void setTextColour(QLabel* label, const std::optional<QColor>& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     colour.value_or(label->parentWidget()
                                         ? label->parentWidget()->palette().color(QPalette::PlaceholderText)
                                         : palette.color(QPalette::PlaceholderText)));
    label->setPalette(palette);
}

} // namespace

NetworkAdaptersView::NetworkAdaptersView(NetworkModel& net, std::optional<QString> initialSelection,
                                         QWidget* parent)
    : QWidget(parent)
    , m_net(net)
    , m_initialSelection(std::move(initialSelection))
{
    setWindowTitle(tr("Network Adapters"));
    setMinimumSize(720, 520);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    // The adapter list.
    m_rows = new QStandardItemModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("adapterList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ServiceRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Holds because the delegate's size hint depends on the font alone and not on the row's
    // content.
    m_list->setUniformItemSizes(true);
    m_list->setMinimumWidth(220);
    m_list->setMaximumWidth(320);
    split->addWidget(m_list);
    // Runs for the user's choice only. Changes made by rebuildRows and select are skipped through
    // m_fillingRows, and those callers refresh the pane themselves. Choosing the adapter that is
    // already selected returns early, so text typed in the fields is not overwritten.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_fillingRows || !current.isValid())
                    return;
                const QString name = current.data(Qt::DisplayRole).toString();
                if (m_selected == name)
                    return;
                m_selected = name;
                loadEditor();
                updateDetail();
            });

    // The detail pane: a line while nothing is chosen, else the adapter's sections.
    m_detail = new QStackedWidget;
    m_detail->setMinimumWidth(460);
    split->addWidget(m_detail);
    // The list keeps its width when the window grows, and the detail pane takes the extra space.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 580});

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    m_readingBar = new QProgressBar;
    m_readingBar->setObjectName(QStringLiteral("readingBar"));
    // A range from 0 to 0 makes Qt show a moving bar without a percentage, since the length of the
    // reading is not known.
    m_readingBar->setRange(0, 0);
    m_readingBar->setMaximumWidth(200);
    m_readingBar->setTextVisible(false);
    emptyColumn->addWidget(m_readingBar, 0, Qt::AlignHCenter);
    m_emptyText = plainLabel();
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch();
    // The order of the two pages matters: updateDetail picks them by index, 0 for this one and 1
    // for the scrolling sections added next.
    m_detail->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    scroll->setWidget(sections);
    m_detail->addWidget(scroll);

    // Status.
    auto* statusBox = new QGroupBox;
    auto* statusColumn = new QVBoxLayout(statusBox);
    auto* header = new QHBoxLayout;
    m_name = plainLabel();
    m_name->setObjectName(QStringLiteral("adapterName"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    header->addWidget(m_name);
    header->addStretch();
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    m_refresh->setToolTip(tr("Refresh"));
    header->addWidget(m_refresh);
    statusColumn->addLayout(header);
    m_statusForm = new QFormLayout;
    m_status = plainLabel();
    m_status->setObjectName(QStringLiteral("statusText"));
    m_address = plainLabel();
    m_address->setObjectName(QStringLiteral("currentAddress"));
    m_gateway = plainLabel();
    m_gateway->setObjectName(QStringLiteral("gatewayText"));
    m_mac = plainLabel();
    m_mac->setObjectName(QStringLiteral("macText"));
    m_device = plainLabel();
    m_device->setObjectName(QStringLiteral("deviceText"));
    // These values can be selected for copying. The status line is left out.
    for (QLabel* value : {m_address, m_gateway, m_mac, m_device})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusForm->addRow(tr("Status"), m_status);
    m_statusForm->addRow(tr("Current address"), m_address);
    m_statusForm->addRow(tr("Gateway"), m_gateway);
    m_statusForm->addRow(tr("MAC address"), m_mac);
    m_statusForm->addRow(tr("Device"), m_device);
    statusColumn->addLayout(m_statusForm);
    column->addWidget(statusBox);
    // Once the refresh reports back, the fields are loaded anew, which replaces edits that were
    // not applied.
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { m_net.refresh(this, [this] { loadEditor(); }); });

    // Settings.
    auto* settingsBox = new QGroupBox(tr("Settings"));
    auto* settingsForm = new QFormLayout(settingsBox);
    m_mode = new QComboBox;
    m_mode->setObjectName(QStringLiteral("configureIPv4"));
    // The item data is the DHCP flag that the other methods read through currentData. loadEditor
    // picks the items by position instead, so DHCP must stay at 0 and static at 1.
    m_mode->addItem(tr("Using DHCP (automatic)"), true);
    m_mode->addItem(tr("Manually (static)"), false);
    settingsForm->addRow(tr("Configure IPv4"), m_mode);
    const auto field = [settingsForm](const char* name, const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        settingsForm->addRow(label, edit);
        return edit;
    };
    m_ip = field("ipField", tr("IP address"), QStringLiteral("192.168.1.10"));
    m_mask = field("maskField", tr("Subnet mask"), tr("255.255.255.0 or /24"));
    m_router = field("routerField", tr("Gateway (optional)"), QStringLiteral("192.168.1.1"));
    m_dns = field("dnsField", tr("DNS servers (optional)"), QStringLiteral("8.8.8.8, 1.1.1.1"));
    m_mask->setText(defaultMask);
    auto* buttons = new QHBoxLayout;
    auto* saveAsProfile = new QPushButton(tr("Save as Profile…"));
    saveAsProfile->setObjectName(QStringLiteral("saveAsProfile"));
    buttons->addWidget(saveAsProfile);
    buttons->addStretch();
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(60);
    buttons->addWidget(m_busy);
    m_apply = new QPushButton(tr("Apply"));
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setDefault(true);
    buttons->addWidget(m_apply);
    settingsForm->addRow(buttons);
    settingsForm->addRow(
        secondaryLabel(tr("The system asks for an administrator password to change network settings.")));
    column->addWidget(settingsBox);
    // Connected after the items were added, because adding the first one moves the index from -1
    // to 0 and sends this signal. updateStates would then touch the ping widgets, which are
    // created further down.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { updateStates(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { applyEditor(); });
    connect(saveAsProfile, &QPushButton::clicked, this, [this] { askProfileName(); });

    // Profiles.
    auto* profilesBox = new QGroupBox(tr("Profiles"));
    m_profileRows = new QVBoxLayout(profilesBox);
    column->addWidget(profilesBox);

    // Ping.
    auto* pingBox = new QGroupBox(tr("Ping"));
    auto* pingColumn = new QVBoxLayout(pingBox);
    auto* pingRow = new QHBoxLayout;
    pingRow->addWidget(plainLabel(tr("Device address")));
    m_pingHost = new QLineEdit;
    m_pingHost->setObjectName(QStringLiteral("pingHost"));
    m_pingHost->setPlaceholderText(QStringLiteral("192.168.1.1"));
    pingRow->addWidget(m_pingHost, 1);
    m_ping = new QPushButton(tr("Ping"));
    m_ping->setObjectName(QStringLiteral("pingButton"));
    pingRow->addWidget(m_ping);
    pingColumn->addLayout(pingRow);
    m_pingOutput = plainLabel();
    m_pingOutput->setObjectName(QStringLiteral("pingOutput"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_pingOutput->setFont(mono);
    m_pingOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pingOutput->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pingOutput->setWordWrap(true);
    m_pingOutput->hide();
    pingColumn->addWidget(m_pingOutput);
    column->addWidget(pingBox);
    column->addStretch();
    connect(m_pingHost, &QLineEdit::textChanged, this, [this] { updateStates(); });
    connect(m_pingHost, &QLineEdit::returnPressed, this, [this] { runPing(); });
    connect(m_ping, &QPushButton::clicked, this, [this] { runPing(); });

    // The rows come first, so the list shows the new services before the pane does. The editor is
    // not reloaded here, so a change in the services leaves half-typed settings alone.
    connect(&m_net, &NetworkModel::servicesChanged, this, [this] {
        rebuildRows();
        updateDetail();
    });
    connect(&m_net, &NetworkModel::loadingChanged, this, [this] {
        updateDetail();
        updateStates();
    });
    connect(&m_net, &NetworkModel::availableChanged, this, [this] { updateDetail(); });
    connect(&m_net, &NetworkModel::busyChanged, this, [this] { updateStates(); });
    connect(&m_net, &NetworkModel::profilesChanged, this, [this] { rebuildProfiles(); });
    connect(&m_net, &NetworkModel::messageChanged, this, [this] { showMessage(); });

    // The signals above only tell of later changes, so the first state is drawn by hand. The
    // initial selection is not used yet; it waits for appeared, when the first refresh has
    // reported back.
    rebuildRows();
    updateDetail();
    updateStates();
}

NetworkAdaptersView::~NetworkAdaptersView() = default;

// The callable is kept and called only when the registry creates the window, so the model is not
// asked for at registration.
void NetworkAdaptersView::registerWindow(WindowRegistry& windows, std::function<NetworkModel&()> net)
{
    windows.registerToolWindow(windowID, [net = std::move(net)] { return new NetworkAdaptersView(net()); });
}

// Each showing starts a new refresh, and the selection is settled in its callback. showMessage is
// called as well because it does nothing while the view is hidden, so a message set in that time
// stays in the model and appears now.
void NetworkAdaptersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_net.refresh(this, [this] { appeared(); });
    showMessage();
}

// Settles which adapter is shown: the one already selected, then the one asked for at
// construction, then the first with a link whose name lacks "wi-fi", then the first in the list.
// With "Ethernet" down and "Wi-Fi" up, in that order, the search finds nothing and "Ethernet" is
// taken. With no services the selection stays empty.
void NetworkAdaptersView::appeared()
{
    if (!m_selected && m_initialSelection)
        m_selected = m_initialSelection;
    if (!m_selected) {
        const auto& services = m_net.services();
        const auto linked = std::find_if(services.begin(), services.end(), [](const NetService& s) {
            return s.linkUp && !s.name.toLower().contains(QStringLiteral("wi-fi"));
        });
        if (linked != services.end())
            m_selected = linked->name;
        else if (!services.isEmpty())
            m_selected = services.first().name;
    }
    // select keeps the list's handler muted, so the editor and the pane have to be brought up to
    // date by the two calls after it.
    select(m_selected);
    loadEditor();
    updateDetail();
}

// Replaces all rows and then finds the selected one again by name. m_selected itself is not
// touched, so an adapter that vanishes for a while is highlighted again when it returns.
void NetworkAdaptersView::rebuildRows()
{
    m_fillingRows = true;
    m_rows->clear();
    for (const NetService& service : m_net.services()) {
        auto* row = new QStandardItem(service.name);
        row->setData(rowCaption(service), captionRole);
        // Disabled is tested before the link, so a disabled adapter gets the grey dot even if its
        // link is up.
        row->setData(static_cast<int>(service.disabled     ? Dot::disabled
                                          : service.linkUp ? Dot::linked
                                                           : Dot::unlinked),
                     dotRole);
        row->setToolTip(service.name);
        m_rows->appendRow(row);
    }
    // Lowered before select, which raises and lowers the same flag itself. The flag is a plain
    // bool and does not count nested use.
    m_fillingRows = false;
    select(m_selected);
}

// Moves the highlight without changing m_selected or the editor. The comparison is exact and the
// first match wins; no name, or one that is not in the list, clears the highlight.
void NetworkAdaptersView::select(const std::optional<QString>& name)
{
    m_fillingRows = true;
    QModelIndex chosen;
    for (int row = 0; name && row < m_rows->rowCount(); ++row)
        if (m_rows->item(row)->text() == *name) {
            chosen = m_rows->index(row, 0);
            break;
        }
    if (chosen.isValid())
        m_list->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clear();
    m_fillingRows = false;
}

namespace {
// Looks the adapter up by name at each use instead of keeping a pointer. The result points into
// the list passed in, so use it only while that list exists and is unchanged. It is null when
// nothing is selected or the name is gone.
const NetService* currentService(const QList<NetService>& services, const std::optional<QString>& selected)
{
    if (!selected)
        return nullptr;
    const auto found = std::find_if(services.begin(), services.end(),
                                    [&](const NetService& s) { return s.name == *selected; });
    return found == services.end() ? nullptr : &*found;
}
} // namespace

void NetworkAdaptersView::loadEditor()
{
    const NetService* service = currentService(m_net.services(), m_selected);
    if (!service)
        return;
    m_mode->setCurrentIndex(service->dhcp ? 0 : 1);
    m_ip->setText(service->ip);
    m_mask->setText(service->mask.isEmpty() ? defaultMask : service->mask);
    m_router->setText(service->router);
    m_dns->setText(service->dns.join(QStringLiteral(", ")));
    // Called directly because setCurrentIndex sends its signal only when the index really changes.
    updateStates();
}

// Redraws the right side from the model without touching the editable settings, so it can run on
// any signal while the user is typing.
void NetworkAdaptersView::updateDetail()
{
    const NetService* service = currentService(m_net.services(), m_selected);
    if (!service) {
        m_detail->setCurrentIndex(0);
        m_readingBar->setVisible(m_net.loading());
        // Loading is tested first, so the notice about NetworkManager appears only once no reading
        // is under way.
        m_emptyText->setText(m_net.loading()          ? tr("Reading network adapters…")
                                 : !m_net.available() ? tr("NetworkManager is not running on this computer.")
                                                      : tr("Choose an adapter on the left."));
        m_emptyText->setForegroundRole(m_net.loading() ? QPalette::WindowText : QPalette::PlaceholderText);
        return;
    }
    m_detail->setCurrentIndex(1);
    m_name->setText(service->name);
    m_status->setText(service->disabled     ? tr("Disabled")
                          : service->linkUp ? tr("Connected (cable or link up)")
                                            : tr("Not connected"));
    setTextColour(m_status, service->linkUp ? std::optional<QColor>(QColor(0x28, 0xa7, 0x45)) : std::nullopt);
    if (service->ip.isEmpty()) {
        m_address->setText(QStringLiteral("—"));
    } else {
        const auto prefix = maskPrefixLength(service->mask);
        m_address->setText(service->ip + QStringLiteral(" / ")
                           + (prefix ? QString::number(*prefix) : service->mask));
    }
    m_gateway->setText(service->router);
    // Hides the caption together with the value, which hiding the label alone would not do.
    m_statusForm->setRowVisible(m_gateway, !service->router.isEmpty());
    m_mac->setText(service->mac);
    m_statusForm->setRowVisible(m_mac, !service->mac.isEmpty());
    m_device->setText((service->device.isEmpty() ? QStringLiteral("—") : service->device)
                      + QStringLiteral(" · ") + service->port);
    // The profile list is filtered by adapter, so it has to follow each change of selection.
    rebuildProfiles();
}

// Derives what is enabled from the mode, the model's flags, m_pinging and the ping field. It keeps
// no state of its own, so it can be called at any time after construction.
void NetworkAdaptersView::updateStates()
{
    const bool dhcp = m_mode->currentData().toBool();
    const QString hint = dhcp ? tr("Choose “Manually (static)” to edit") : QString();
    // The DNS field is not in this list, so it stays editable under DHCP too.
    for (QLineEdit* edit : {m_ip, m_mask, m_router}) {
        edit->setEnabled(!dhcp);
        edit->setToolTip(hint);
    }
    m_busy->setVisible(m_net.busy());
    m_apply->setEnabled(!m_net.busy());
    m_refresh->setEnabled(!m_net.loading());
    m_ping->setText(m_pinging ? tr("Pinging…") : tr("Ping"));
    m_ping->setEnabled(!m_pinging && !m_pingHost->text().isEmpty());
    // The profile rows come and go, so their buttons are found by object name. It must match the
    // name given in rebuildProfiles, or the buttons stay enabled while the model is busy.
    for (auto* apply : m_detail->findChildren<QPushButton*>(QStringLiteral("profileApply")))
        apply->setEnabled(!m_net.busy());
}

// Deletes the old rows at once, buttons included, and builds new ones for the selected adapter's
// profiles. It must therefore not run directly inside a signal of one of those buttons.
void NetworkAdaptersView::rebuildProfiles()
{
    // Taking an item out of a layout does not delete its widget, so both are deleted, the widget
    // first while the item can still name it.
    while (QLayoutItem* item = m_profileRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const NetService* service = currentService(m_net.services(), m_selected);
    if (!service)
        return;
    bool any = false;
    for (const NetProfile& profile : m_net.profiles()) {
        if (profile.service != service->name)
            continue;
        any = true;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("profileRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = plainLabel(profile.name);
        name->setObjectName(QStringLiteral("profileName"));
        texts->addWidget(name);
        auto* summary = secondaryLabel(profile.summary());
        summary->setObjectName(QStringLiteral("profileSummary"));
        QFont caption = summary->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        summary->setFont(caption);
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        auto* apply = new QPushButton(tr("Apply"));
        apply->setObjectName(QStringLiteral("profileApply"));
        // A row may be built while the model is already busy, and busyChanged will not come again
        // for that, so the state is set here too.
        apply->setEnabled(!m_net.busy());
        line->addWidget(apply);
        auto* trash = new QToolButton;
        trash->setObjectName(QStringLiteral("profileDelete"));
        trash->setAutoRaise(true);
        trash->setIcon(symbolIcon(QStringLiteral("trash")));
        trash->setToolTip(tr("Delete profile"));
        line->addWidget(trash);
        m_profileRows->addWidget(row);
        // The profile is captured by value, so the button applies what its row shows even if the
        // model's list has changed since.
        connect(apply, &QPushButton::clicked, this, [this, profile] {
            m_net.applyProfile(profile, this, [this](std::optional<QString> message) { applyDone(message); });
        });
        const QUuid id = profile.id;
        // Queued: the row's own button goes away with the rebuild this causes.
        connect(
            trash, &QToolButton::clicked, this,
            [this, id] {
                // The list is read when the click is handled and the entry is found by id, so
                // profiles added since the row was built are kept. An id that is already gone
                // removes nothing.
                QList<NetProfile> kept = m_net.profiles();
                kept.removeIf([&id](const NetProfile& p) { return p.id == id; });
                m_net.setProfiles(kept);
            },
            Qt::QueuedConnection);
    }
    if (!any) {
        auto* none = secondaryLabel(
            tr("No profiles for this adapter yet. Set it up above and click Save as Profile…"));
        none->setObjectName(QStringLiteral("noProfiles"));
        m_profileRows->addWidget(none);
    }
}

// Hands the fields over as typed, without checking them here. The adapter is passed by name, and
// the outcome arrives in applyDone.
void NetworkAdaptersView::applyEditor()
{
    if (!m_selected)
        return;
    m_net.apply(*m_selected, m_mode->currentData().toBool(), m_ip->text(), m_mask->text(), m_router->text(),
                m_dns->text(), this, [this](std::optional<QString> message) { applyDone(message); });
}

// Shared end of applying the editor and applying a profile. A message goes to the model, whose
// signal brings up the alert; no message leaves an earlier one in place. Either way the fields are
// reloaded, so they show the model's values and not the typed ones.
void NetworkAdaptersView::applyDone(const std::optional<QString>& message)
{
    if (message)
        m_net.setMessage(message);
    loadEditor();
}

// Returns at once; the dialog lives on its own and deletes itself when closed. Saving happens in
// the accepted handler, where the name field still exists because Qt defers that deletion.
void NetworkAdaptersView::askProfileName()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("saveProfileDialog"));
    dialog->setWindowTitle(tr("Save as Profile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    auto* message = plainLabel(tr("Saves these settings for “") + m_selected.value_or(QString())
                               + tr("” so you can switch back with one click."));
    message->setWordWrap(true);
    column->addWidget(message);
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("profileNameField"));
    name->setPlaceholderText(tr("Profile name"));
    column->addWidget(name);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("saveProfile"));
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, name] { saveProfile(name->text()); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

// Stores the fields as they stand, applied or not, under the selected adapter's name. A name of
// only spaces and tabs saves nothing, although the dialog has closed by then. The name is not
// compared with those of existing profiles.
void NetworkAdaptersView::saveProfile(const QString& typed)
{
    if (!m_selected)
        return;
    const QString name = text::trimSpacesAndTabs(typed);
    if (name.isEmpty())
        return;
    NetProfile profile;
    profile.name = name;
    profile.service = *m_selected;
    profile.dhcp = m_mode->currentData().toBool();
    profile.ip = m_ip->text();
    profile.mask = m_mask->text();
    profile.router = m_router->text();
    profile.dns = m_dns->text();
    m_net.setProfiles(m_net.profiles() + QList<NetProfile> {profile});
}

// Also reached by the Return key, which works while the button is disabled, so the check for a
// running ping is needed here. It keeps to one ping at a time.
void NetworkAdaptersView::runPing()
{
    const QString host = text::trimSpacesAndTabs(m_pingHost->text());
    if (host.isEmpty() || m_pinging)
        return;
    m_pinging = true;
    m_pingOutput->setText(tr("Pinging ") + host + QStringLiteral("…"));
    m_pingOutput->show();
    updateStates();
    m_net.ping(host, this, [this](const QString& output) {
        // Cleared before updateStates, which reads it to restore the button's text and enable it
        // again. Empty output hides the label instead of leaving a blank area.
        m_pinging = false;
        m_pingOutput->setText(output);
        m_pingOutput->setVisible(!output.isEmpty());
        updateStates();
    });
}

// Brings the alert in line with the model's message: none closes it, a new one opens it, and a
// change while it is open replaces the text in the same box.
void NetworkAdaptersView::showMessage()
{
    const auto& message = m_net.message();
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (!isVisible())
        return;
    if (!m_alert) {
        m_alert = new QMessageBox(this);
        m_alert->setObjectName(QStringLiteral("networkAlert"));
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setIcon(QMessageBox::Warning);
        m_alert->setWindowTitle(tr("Network"));
        m_alert->setStandardButtons(QMessageBox::Ok);
        m_alert->setWindowModality(Qt::WindowModal);
        // However the alert goes away, the message goes with it.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            // The box is still sending its own signal here, so it is deleted later and not at
            // once. The pointer is cleared before setMessage because that can lead back into
            // showMessage, which would otherwise try to close the same box again.
            m_alert->deleteLater();
            m_alert = nullptr;
            m_net.setMessage(std::nullopt);
        });
    }
    m_alert->setText(*message);
    m_alert->show();
}
