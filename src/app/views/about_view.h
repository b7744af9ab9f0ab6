#pragma once

#include <QWidget>

/// Help & Support: About the program, updates, help and contact.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);
};
