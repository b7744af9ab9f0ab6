#pragma once

#include <QWidget>

class QBoxLayout;

/// The sales page (the counter). The frame tells it whether the side navigation is shown without
/// building it again, so whatever the cashier has typed stays.
class HomeView : public QWidget
{
    Q_OBJECT
public:
    explicit HomeView(bool sideNavVisible, QWidget* parent = nullptr);

    bool sideNavVisible() const { return m_sideNavVisible; }
    void setSideNavVisible(bool visible);

private:
    void applyMargins();

    bool m_sideNavVisible;
    QBoxLayout* m_layout = nullptr;
};
