#pragma once

#include <QIcon>
#include <QPushButton>

class BusyIndicator;

/// A push button that, while busy, is disabled, reads its busy text and shows a small progress ring before it.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    BusyButton(const QString& text, const QString& busyText, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    /// The ring shown while busy.
    BusyIndicator* ring() const { return m_ring; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRing();

    QString m_text;
    QString m_busyText;
    BusyIndicator* m_ring;
    QIcon m_icon;
    bool m_busy = false;
};
