#pragma once

#include <QColor>
#include <QWidget>

class MobileScannerService;
class QScrollArea;

/// The settings page of the phone scanner: the bridge's state as a badge and, while the bridge runs, the
/// QR code a phone scans to pair. It reads the state when built and once more after its first frame; it
/// never starts or stops the bridge.
class MobileScannerSettingsView : public QWidget
{
    Q_OBJECT
public:
    /// The page over the bridge `service`, which outlives it.
    explicit MobileScannerSettingsView(MobileScannerService& service, QWidget* parent = nullptr);

    static constexpr int QrBoxSize = 230;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncScannerState();
    void buildContent();
    QWidget* buildPairingCard();
    QWidget* buildHintBox();
    QString statusText() const;
    QColor statusColor() const;

    MobileScannerService& m_service;
    QScrollArea* m_scroll = nullptr;
    bool m_firstFrameSynced = false;
};
