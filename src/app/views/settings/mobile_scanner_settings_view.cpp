/*
 * Shows the mobile scanner settings: a heading, a pairing card whose badge, texts and QR section
 * follow the scanner service's state, and a hint box. buildContent builds all of it as one new
 * widget and hands it to the scroll area, and building again replaces the old content.
 * syncScannerState uses that rebuild to pick up the service's current state. Only the first show
 * queues such a rebuild, for after pending events. The service is held by reference and must
 * outlive the page.
 */
#include "views/settings/mobile_scanner_settings_view.h"

#include "services/mobile_scanner_service.h"
#include "ui/app_theme.h"
#include "views/widgets/qr_code_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The status colours are read from the theme once, when these globals are initialised, and every
// build reuses them.
const QColor ConnectedColor = AppTheme::statusConnected();
const QColor StoppedColor = AppTheme::statusStopped();
const QColor ReadyColor = AppTheme::statusReady();

// Inline SVG markup for the card's icon; iconLabel renders it.
const char* QrIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="#1565C0">
<path d="M3 3h8v8H3zm2 2v4h4V5zM13 3h8v8h-8zm2 2v4h4V5zM3 13h8v8H3zm2 2v4h4v-4z"/>
<path d="M13 13h3v3h-3zM16 16h3v3h-3zM19 13h2v3h-2zM13 19h3v2h-3zM19 19h2v2h-2z"/></svg>)";

const char* BulbIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="#F9A825">
<path d="M12 2a7 7 0 0 0-4 12.74V17a1 1 0 0 0 1 1h6a1 1 0 0 0 1-1v-2.26A7 7 0 0 0 12 2zm2 11.7V16h-4v-2.3
a5 5 0 1 1 4 0z"/><path d="M9 19h6v2H9z"/></svg>)";

// Renders the SVG onto a transparent pixmap of size by size pixels. QSvgRenderer scales the
// drawing to the whole painter area. painter.end() finishes drawing before the pixmap is handed to
// the label.
QLabel* iconLabel(const char* svg, int size, const QString& objectName)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(QByteArray(svg)).render(&painter);
    painter.end();
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

// Every text label word-wraps, so long hints and descriptions fit the 700-pixel column.
QLabel* textLabel(const QString& text, const QString& objectName, const char* role = nullptr)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    if (role)
        AppTheme::setRole(label, role);
    return label;
}

} // namespace

// The scroll area has no horizontal bar and resizes its widget, so the content follows the page
// width and scrolls only vertically.
MobileScannerSettingsView::MobileScannerSettingsView(MobileScannerService& service, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("mobileScannerSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scannerSettingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    // This first build uses the service state at construction time.
    buildContent();
}

// Only the first show queues syncScannerState on a zero-delay timer, so the rebuild runs from the
// event loop after this show event has returned; later shows rebuild nothing.
void MobileScannerSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_firstFrameSynced)
        return;
    m_firstFrameSynced = true;
    QTimer::singleShot(0, this, &MobileScannerSettingsView::syncScannerState);
}

void MobileScannerSettingsView::syncScannerState()
{
    buildContent();
}

// A connected mobile wins: it reads "Connected" even when isRunning is false. Otherwise, not
// running reads "Starting..." and running reads "Ready".
QString MobileScannerSettingsView::statusText() const
{
    if (m_service.isMobileConnected())
        return QStringLiteral("Connected");
    if (!m_service.isRunning())
        return QStringLiteral("Starting...");
    return QStringLiteral("Ready");
}

// Checks in the same order as statusText, so the colour always matches the shown status text.
QColor MobileScannerSettingsView::statusColor() const
{
    if (m_service.isMobileConnected())
        return ConnectedColor;
    if (!m_service.isRunning())
        return StoppedColor;
    return ReadyColor;
}

void MobileScannerSettingsView::buildContent()
{
    // A fresh content widget each time; nothing from an earlier build is reused.
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("scannerSettingsContent"));
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(24, 24, 24, 24);

    auto* column = new QWidget;
    // The column is at most 700 pixels wide; on a wider page, the spacers on either side take the
    // extra width.
    column->setMaximumWidth(700);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        textLabel(QStringLiteral("Mobile Scanner"), QStringLiteral("scannerHeading"), AppTheme::Role::heroTitle));
    layout->addWidget(textLabel(QStringLiteral("Use an Android phone as a wireless barcode scanner for this PC."),
                                QStringLiteral("scannerSubtitle"), AppTheme::Role::secondaryText));
    // The pairing card reads the service state now, so it stays as built until the next rebuild.
    layout->addWidget(buildPairingCard());
    layout->addWidget(buildHintBox());
    layout->addStretch(1);

    outerLayout->addStretch(0);
    outerLayout->addWidget(column, 1);
    outerLayout->addStretch(0);

    // The old content goes with the scroll area's widget replacement.
    m_scroll->setWidget(outer);
}

QWidget* MobileScannerSettingsView::buildPairingCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("scannerPairingCard"));
    AppTheme::setRole(card, AppTheme::Role::panelCard);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    // The badge keeps its colour as "#rrggbb" text in the statusColor property, from
    // QColor::name().
    const QColor color = statusColor();
    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("scannerStatusBadge"));
    badge->setProperty("statusColor", color.name());
    // The badge's edge, dot and text take the colour of its tone.
    badge->setProperty("tone",
                       m_service.isMobileConnected() ? "connected"
                           : m_service.isRunning()   ? "ready"
                                                     : "stopped");
    AppTheme::setRole(badge, AppTheme::Role::statusBadge);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 2, 8, 2);
    badgeLayout->setSpacing(6);
    auto* dot = new QLabel;
    dot->setObjectName(QStringLiteral("scannerStatusDot"));
    dot->setFixedSize(8, 8);
    AppTheme::setRole(dot, AppTheme::Role::statusDot);
    badgeLayout->addWidget(dot);
    badgeLayout->addWidget(textLabel(statusText(), QStringLiteral("scannerStatusText")));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(iconLabel(QrIconSvg, 32, QStringLiteral("scannerQrIcon")));
    auto* titleColumn = new QVBoxLayout;
    auto* titleLine = new QHBoxLayout;
    titleLine->addWidget(
        textLabel(QStringLiteral("Mobile Pairing"), QStringLiteral("scannerCardTitle"), AppTheme::Role::sectionTitle));
    titleLine->addWidget(badge);
    titleLine->addStretch(1);
    titleColumn->addLayout(titleLine);
    // The description follows the connection alone, whether or not the service is running.
    const bool connected = m_service.isMobileConnected();
    titleColumn->addWidget(textLabel(
        connected ? QStringLiteral("Mobile scanner is connected with this PC.")
                  : QStringLiteral("Scan this QR code with Corvanta Scanner to connect this mobile with this PC."),
        QStringLiteral("scannerCardDescription"), AppTheme::Role::secondaryText));
    titleRow->addLayout(titleColumn, 1);
    layout->addLayout(titleRow);

    // When the service is not running, the card ends after its title row, with no divider, QR
    // code, address or network hint.
    if (!m_service.isRunning())
        return card;

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("scannerDivider"));
    divider->setFrameShape(QFrame::HLine);
    AppTheme::setRole(divider, AppTheme::Role::divider);
    layout->addWidget(divider);

    auto* caption = textLabel(QStringLiteral("Scan this QR code with Corvanta Scanner"),
                              QStringLiteral("scannerQrCaption"), AppTheme::Role::strong);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    auto* qr = new QrCodeLabel(QrBoxSize);
    qr->setObjectName(QStringLiteral("scannerQrCode"));
    // The QR code carries the service's pairing URL.
    qr->setData(m_service.pairingUrl());
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    // Shows the local IP, a colon and the port number, and the text is selectable so it can be
    // copied.
    auto* address = textLabel(m_service.localIp() + QLatin1Char(':') + QString::number(m_service.port()),
                              QStringLiteral("scannerAddress"), AppTheme::Role::largeText);
    address->setAlignment(Qt::AlignCenter);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(address);
    auto* network = textLabel(QStringLiteral("Keep this PC and mobile on the same Wi-Fi network."),
                              QStringLiteral("scannerNetworkHint"), AppTheme::Role::secondaryText);
    network->setAlignment(Qt::AlignCenter);
    layout->addWidget(network);
    return card;
}

QWidget* MobileScannerSettingsView::buildHintBox()
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("scannerHintBox"));
    AppTheme::setRole(box, AppTheme::Role::noteBox);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    // Top alignment keeps the bulb beside the first line when the hint text wraps; the text's
    // stretch 1 gives it the remaining width.
    layout->addWidget(iconLabel(BulbIconSvg, 24, QStringLiteral("scannerHintIcon")), 0, Qt::AlignTop);
    layout->addWidget(textLabel(QStringLiteral("The mobile scanner will send scanned barcodes to this PC. The barcode "
                                               "will later be entered into the currently active application just "
                                               "like a physical barcode scanner."),
                                QStringLiteral("scannerHintText")),
                      1);
    return box;
}
