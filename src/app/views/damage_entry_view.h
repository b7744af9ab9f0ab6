#pragma once

#include <QWidget>

/// Damaged Products & Entry: Write off damaged stock and review earlier write-offs.
class DamageEntryView : public QWidget
{
    Q_OBJECT
public:
    explicit DamageEntryView(QWidget* parent = nullptr);
};
